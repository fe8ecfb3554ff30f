// qel pg load: puts a retrieval library into PostgreSQL, on one server or spread over
// shards, for `qel search --lib postgresql://...?table=NAME`.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli.h"
#include "qelshare/pg_load.h"

namespace qel::cli::pg_command {
namespace {

Run SetupPg(CLI::App& app, Context& ctx) {
  auto* cmd = app.add_subcommand(
      "pg",
      "Keep retrieval libraries in PostgreSQL, on one server or sharded over several, and\n"
      "search them with the same expressions and the same hits as their files.\n"
      "Example: qel pg load mylib/poems --dsn postgresql://me@db1/lib\n"
      "         qel search --lib 'postgresql://me@db1/lib?table=poems' '月 AND 花'");
  cmd->require_subcommand(1, 1);
  struct Args {
    std::string base, dsn, table;
    std::vector<std::string> shards;
  };
  auto args = std::make_shared<Args>();
  auto* load = cmd->add_subcommand(
      "load",
      "Load the library BASE into a table: one table on the server of --dsn, or with\n"
      "--shard, a part of the records on each shard server and on --dsn's server a table\n"
      "over all of them (postgres_fdw foreign partitions, searched at once).");
  load->footer(
      "Per record the table holds its number, each field as text (UTF-8), and for each\n"
      "text field (types S and F) the codes of its characters and character pairs under a\n"
      "GIN index. A load is one transaction per server: until it ends, searches see the\n"
      "table as it was, and a load that fails or is interrupted leaves it so. The shards'\n"
      "user and password in their connection strings become the coordinator's credentials\n"
      "for them. Records whose text is not GBK (or holds NUL bytes) are refused.\n"
      "Connection strings are libpq's: postgresql://user:password@host:port/database or\n"
      "'host=... dbname=...'. Passwords are never printed.");
  load->add_option("BASE", args->base, "Base path of the library (BASE.qel, .sor, .mrf)")
      ->required();
  load->add_option("--dsn", args->dsn, "The server of the table (the coordinator when sharded)")
      ->required();
  load->add_option("--shard", args->shards,
                   "A shard server's connection string (repeat for each shard)");
  load->add_option("--table", args->table,
                   "Table name (default: the library's name, lower-cased); a lower-case\n"
                   "letter or _, then lower-case letters, digits or _, at most 32");
  return [args, &ctx] {
    std::string lib = ToLibrary(ctx, args->base, "BASE");
    qel::PgLoadOptions options;
    options.dsn = args->dsn;
    options.shards = args->shards;
    options.table = args->table;
    options.stop = Interruption();
    qel::PgLoadStats stats;
    auto start = std::chrono::steady_clock::now();
    {
      std::optional<Progress> progress(std::in_place, "loading " + args->base, 100);
      options.progress = [&](std::uint64_t done, std::uint64_t total) {
        progress->Update(done * 100 / std::max<std::uint64_t>(total, 1));
      };
      options.step = [&](std::string const& step) {
        progress.reset();
        progress.emplace("loading " + args->base + ": " + step, 0);
        progress->Update(0);
      };
      qel::Status s = qel::LoadPostgres(lib, options, &stats);
      progress.reset();
      if (!s.ok()) {
        int code = s.code() == qel::Status::kInvalid     ? kFailed
                   : s.code() == qel::Status::kCancelled ? kInterrupted
                                                         : kIo;
        throw Failure{code, ToUser(ctx, s.message())};
      }
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (ctx.json) {
      PrintJson(ctx, {{"table", stats.table},
                      {"address", stats.address},
                      {"records", stats.records},
                      {"record_bytes", stats.record_bytes},
                      {"shards", args->shards.size()},
                      {"seconds", seconds}});
      return;
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.2f", seconds);
    std::cout << stats.address << ": " << stats.records << " records, " << stats.record_bytes
              << " bytes of records";
    if (!args->shards.empty()) std::cout << " on " << args->shards.size() << " shards";
    std::cout << " (" << time << " s)\n";
  };
}

RegisterCommand reg("pg", SetupPg);

}  // namespace
}  // namespace qel::cli::pg_command
