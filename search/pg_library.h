// The library kind kept in PostgreSQL (pg_schema.h): how a collection opens one from its
// address, searches it with one statement per search (pg_query.h), and reads its records.
//
// An address is a PostgreSQL connection URI naming the library's table in a "table"
// parameter, postgresql://user:password@host:port/database?table=poems, or libpq's keyword
// form with a "table" keyword, host=... dbname=... table=poems. The other
// parameters are libpq's; without connect_timeout, connecting gives up after
// kConnectTimeout seconds. Connections are kept between searches, one per search or read
// running at once.
#ifndef QELSHARE_SEARCH_PG_LIBRARY_H_
#define QELSHARE_SEARCH_PG_LIBRARY_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/pg/connection.h"
#include "qelshare/record.h"
#include "qelshare/status.h"
#include "search/leaf_rules.h"
#include "search/pg_query.h"

namespace qel::search {

struct LibraryState;
using Bits = std::vector<unsigned char>;

inline constexpr int kConnectTimeout = 10;

// True for an address of a library in PostgreSQL: postgresql:// or postgres://, or
// key=value words of which one names a server, a database, a user or a table.
bool IsPgAddress(std::string_view base);

// The address split: its connection string without the table parameter, the table, and
// the address as shown to people (without a password). False with error for an address
// without a valid table name.
struct PgAddress {
  std::string conninfo, table, shown;
  std::string server;  // host:port, as a library's label names it
};
bool ParsePgAddress(std::string const& address, PgAddress& out, std::string& error);
// A server's address as shown to people: postgresql://user@host:port/database, from the
// options of its connection string (no password).
std::string ShownServer(pg::Options const& options);
// A server's host:port (localhost when no host is given, no port when none is).
std::string HostPort(pg::Options const& options);

class PgLibrary {
 public:
  // Opens the library at address into lib (its info, field table and codes).
  static Status Open(std::string const& address, LibraryState& lib);

  std::uint64_t records() const { return records_; }

  // The hit sets of the stream's leaves (bits, one per leaf, records bits each) and the
  // records that may hit at all (mask, when masked): see pg_query.h. history[i] lists the
  // records of leaf i when it refers to an earlier result.
  Status Search(std::vector<std::string_view> const& items, std::vector<Leaf> const& leaves,
                std::vector<std::string> const& history, std::vector<Bits>& bits, Bits& mask,
                bool& masked, std::stop_token stop) const;

  // The fields of record n, in the order of its lines. The records of ahead (the hits a
  // listing reads next) come in the same statement and are kept for their own reads, so
  // that listing hits costs a round trip per batch rather than per hit.
  Status Read(std::uint32_t n, std::span<std::uint32_t const> ahead,
              std::vector<std::pair<std::string, std::string>>& fields) const;

 private:
  // Runs a statement on a kept connection (or a new one), handing on_row its rows. A kept
  // connection the server has closed meanwhile (a restart) is replaced once.
  Status Query(std::string const& sql, std::vector<pg::Param> const& params,
               std::function<bool(pg::Row)> const& on_row, std::stop_token stop = {}) const;

  PgAddress address_;
  std::uint64_t records_ = 0;
  PgColumns columns_;
  mutable std::mutex mutex_;
  mutable std::vector<pg::Connection> idle_;
  // Records read ahead, by number; a batch replaces the one before.
  mutable std::unordered_map<std::uint32_t, std::vector<std::pair<std::string, std::string>>>
      ahead_;
};

}  // namespace qel::search

#endif  // QELSHARE_SEARCH_PG_LIBRARY_H_
