// qel::Collection: one or several retrieval libraries opened to be searched together.
//
// A retrieval library is the family BASE.qel (descriptor), BASE.sor (field table) and
// BASE.mrf (records: lines CODE=value, a blank line after each record), optionally with
// its index BASE.qix (see LibraryWriter and BuildIndex). A collection opens each library
// through its index when the index is valid for the record file, by scanning the record
// file otherwise; an index that exists but is damaged or stale makes the open fail with
// the command that rebuilds it, and so is a library whose writing was cut short while its
// files were put in place (LibraryWriter leaves BASE.~building beside them until done).
// Searches go through a Session (qelshare/session.h).
//
// Paths are the library's text (GBK), as every string crossing this interface.
//
// Threads: after Open returns, every const member may be called from any number of
// threads at once, and any number of sessions may search the collection concurrently,
// each session used by one thread at a time. Open and the destructor need the collection
// to themselves; the collection must outlive its sessions and results.
//
// Files that change under an open collection: every search and read checks that the
// record file and the index still have the size and time they had when opened, so a file
// cut short or rewritten in place fails it with kCorrupt naming the file (and a new
// collection must be opened). A file replaced under its name (renamed over) is noticed
// within 50 ms; until then searches answer from the files opened, which stay readable.
#ifndef QELSHARE_COLLECTION_H_
#define QELSHARE_COLLECTION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "qelshare/export.h"
#include "qelshare/record.h"
#include "qelshare/status.h"

namespace qel {

// One field of a library's field table (BASE.sor), GBK.
struct Field {
  std::string name;         // what users type after "/"
  std::string code;         // what the record lines carry; a group field's member codes, LF
  unsigned char type = 0;   // the type letter (S F N Y D # E, lower case for groups)
  std::string description;  // the longer text of the table, may be empty
  bool group() const { return type >= 'a' && type <= 'z'; }
};

// A hit: one record of one library of the collection.
struct Hit {
  std::size_t library = 0;   // place in the collection, in the order opened
  std::uint32_t record = 0;  // 0-based record number
  std::uint64_t offset = 0;  // where the record starts in the record file (0 in PostgreSQL)
  bool operator==(Hit const&) const = default;
};

// What a collection tells of one of its libraries.
struct LibraryInfo {
  std::string base;   // the base path as opened, without extension
  std::string name;   // the base path's last part, to label the library for people
  std::string title;  // the title in the descriptor, may be empty
  std::vector<Field> fields;
  bool indexed = false;  // searches answer from BASE.qix
  // Number of records: known from the index, or for a scanned library from its first
  // search or CountRecords (nullopt before either).
  std::optional<std::uint64_t> records;
};

class QELSHARE_API Collection {
 public:
  Collection();
  ~Collection();
  Collection(Collection const&) = delete;
  Collection& operator=(Collection const&) = delete;
  Collection(Collection&&) noexcept;
  Collection& operator=(Collection&&) noexcept;

  // Opens the libraries at the base paths (a trailing ".qel" is ignored), in order. All or
  // nothing: when one cannot be opened the status names it and the collection is left
  // empty. kNotFound for a library that does not exist (or a folder given for a base
  // path), kCorrupt for a damaged or stale one, kIoError for one that cannot be read.
  // A base may also be the address of a library in PostgreSQL,
  // postgresql://user:password@host:port/database?table=NAME or libpq's keyword form with
  // a table keyword, host=... dbname=... table=NAME (see qelshare/pg_load.h):
  // kInvalid for an address without a valid table name, kIoError naming the server that
  // cannot be reached, kCorrupt for a table that is not a loaded library.
  Status Open(std::vector<std::string> const& bases);
  // Opens one library.
  Status Open(std::string const& base) { return Open(std::vector<std::string>{base}); }

  // Number of libraries (0 before a successful Open).
  std::size_t size() const;
  // Library i (i < size()).
  LibraryInfo library(std::size_t i) const;

  // Counts the records of library i (i < size()) when its index does not tell them, one
  // pass over the record file that holds no record, told to progress (bytes read of the
  // file) and stopped by stop (kCancelled). Afterwards library(i).records holds the count.
  Status CountRecords(
      std::size_t i,
      std::function<void(std::uint64_t done, std::uint64_t total)> const& progress = {},
      std::stop_token stop = {}) const;

  // Reads the record of a hit, without hit spans (Result::Read adds them). kCorrupt when
  // the record file changed since it was opened, kInvalid for a hit outside the library.
  Status Read(Hit const& hit, Record& record) const;

  // Internal state, shared with sessions and results.
  struct State;

 private:
  friend class Session;
  std::shared_ptr<State> state_;
};

}  // namespace qel

#endif  // QELSHARE_COLLECTION_H_
