// Addresses of libraries in PostgreSQL: which bases are addresses, how an address splits
// into its connection string and table, and that what people see never holds a password.
#include "search/pg_library.h"

#include <gtest/gtest.h>

namespace qel::search {
namespace pg_library_test {

TEST(PgAddress, UrisAndKeywordFormsAreAddressesAndPathsAreNot) {
  for (char const* address :
       {"postgresql://h/db?table=t", "postgres://u@h:5433/db", "host=h dbname=db table=t",
        "dbname = 'my db' table=t", "service=books"}) {
    EXPECT_TRUE(IsPgAddress(address)) << address;
  }
  for (char const* path : {"lib/poems", "poems", "a=b", "sslmode=require", "C:/x=1 y",
                           "host=h dbname='unclosed", "host=h 2=x", "/srv/postgresql://x"}) {
    EXPECT_FALSE(IsPgAddress(path)) << path;
  }
}

TEST(PgAddress, SplitsIntoConnectionStringTableAndShownAddress) {
  PgAddress a;
  std::string error;
  ASSERT_TRUE(ParsePgAddress(
      "postgresql://qel:secret@db.example:5433/books?sslmode=disable&table=poems", a, error))
      << error;
  EXPECT_EQ(a.conninfo, "postgresql://qel:secret@db.example:5433/books?sslmode=disable");
  EXPECT_EQ(a.table, "poems");
  EXPECT_EQ(a.shown, "postgresql://qel@db.example:5433/books?table=poems");
  EXPECT_EQ(a.server, "db.example:5433");

  ASSERT_TRUE(
      ParsePgAddress("host=h port=5433 user=qel password='s e\\'c' dbname=books "
                     "table=poems",
                     a, error))
      << error;
  EXPECT_EQ(a.conninfo, "host=h port=5433 user=qel password='s e\\'c' dbname=books");
  EXPECT_EQ(a.table, "poems");
  EXPECT_EQ(a.shown, "postgresql://qel@h:5433/books?table=poems");
  ASSERT_TRUE(ParsePgAddress("dbname=books table=poems", a, error)) << error;
  EXPECT_EQ(a.server, "localhost");

  // A missing or unusable table is named, and the password never shows.
  struct Bad {
    char const* address;
    char const* says;
  } const bad[] = {
      {"postgresql://qel:secret@h/books", "add ?table=NAME"},
      {"host=h password=secret dbname=books", "add table=NAME"},
      {"postgresql://qel:secret@h/books?table=Poems", "'Poems' is not a library table name"},
      {"host=h password=secret table=a-b", "'a-b' is not a library table name"},
      {"host=h password=secret nonsense=1 table=t", "not a PostgreSQL address"},
      {"host=h password=secret ?table=t", "neither a postgresql:// URI nor key=value"},
  };
  for (Bad const& b : bad) {
    EXPECT_FALSE(ParsePgAddress(b.address, a, error)) << b.address;
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
    EXPECT_EQ(error.find("secret"), std::string::npos) << error;
  }
}

}  // namespace pg_library_test
}  // namespace qel::search
