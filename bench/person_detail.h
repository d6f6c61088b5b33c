// The five queries of the person detail page as the benchmarks run them:
// the person with its two races, father, mother, siblings and spouse, every
// row walked as the page walks it and every column read.
#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "adodb/adodb.h"
#include "operationen/personen/abfragen.h"

namespace qorn_bench {

// The benchmarks' person catalogue: parents are earlier persons, two
// siblings and a spouse each, two races for every third person.
constexpr int kPersons = 1000;
constexpr int kFirstPerson = 101;  // 100 is the sentinel
constexpr int kRaces = 20;

// The rows of that catalogue as INSERT statements, after the schema and the
// sentinels.
inline std::string PersonCatalogueRows() {
  std::string sql;
  for (int r = 1; r <= kRaces; ++r) {
    sql += "INSERT INTO rassen VALUES (" + std::to_string(r) + ", 'Rasse " + std::to_string(r) +
           "', 'Typ', 100, 'Merkmale');";
  }
  for (int i = 0; i < kPersons; ++i) {
    const int no = kFirstPerson + i;
    const int father = i >= 2 ? no - 2 : 100, mother = i >= 3 ? no - 3 : 100;
    sql += "INSERT INTO personen VALUES (" + std::to_string(no) + ", 'M\xC3\xBCller" +
           std::to_string(i % 97) + "', 'Vorname" + std::to_string(i) + "', " +
           std::to_string(1 + i % kRaces) + ", " +
           (i % 3 == 0 ? std::to_string(1 + (i + 7) % kRaces) : "100") + ", '" +
           (i % 2 ? "m" : "w") + "', '12.03.2301', NULL, 'Leutnant', 'Pilotin', " +
           std::to_string(father) + ", " + std::to_string(mother) + ", 'h', 'Bemerkung zu Person " +
           std::to_string(no) + "');";
  }
  for (int i = 0; i < kPersons; ++i) {
    const int no = kFirstPerson + i;
    const int a = kFirstPerson + (i + 1) % kPersons, b = kFirstPerson + (i + 2) % kPersons;
    sql += "INSERT INTO geschwister VALUES (" + std::to_string(no) + ", " + std::to_string(a) +
           "), (" + std::to_string(no) + ", " + std::to_string(b) + ");";
    sql += "INSERT INTO ehepartner VALUES (" + std::to_string(no) + ", " +
           std::to_string(kFirstPerson + (i + 500) % kPersons) + ");";
  }
  return sql;
}

// The statements of the person detail page, as the extension sends them.
using operationen::personen::kNumberQuery;
using operationen::personen::kParentQuery;
using operationen::personen::kSiblingsQuery;
using operationen::personen::kSpouseQuery;

constexpr std::array<const char*, 16> kPersonAliases = {
    "Pperson_no", "Pname",       "Pvorname",      "Pgeschlecht",  "Pgeburtsdatum",  "Ptodesdatum",
    "Prang",      "Ptaetigkeit", "Pvater",        "Pmutter",      "Pfamilienstand", "Pbemerkung",
    "R1rasse_id", "R2rasse_id",  "R1bezeichnung", "R2bezeichnung"};
constexpr std::array<const char*, 3> kRelatedAliases = {"ZPperson_no", "ZPname", "ZPvorname"};

// Walks the result as CountRecords does, then reads every row's columns as
// the page does.
inline std::size_t ReadAll(adodb::Recordset& r, std::span<const char* const> aliases) {
  std::size_t bytes = 0;
  while (!r.IsEOF()) r.MoveNext();
  r.MoveFirst();
  while (!r.IsEOF()) {
    for (const char* alias : aliases) {
      const adodb::Value& v = r.Field(alias);
      bytes += v.kind() == adodb::Value::Kind::Text ? v.AsText().size() : sizeof(std::int64_t);
    }
    r.MoveNext();
  }
  return bytes;
}

// The five queries of a person detail page, person after person, through a
// connection opened through `client` with `setting`.
inline void PersonDetailThroughAdodb(benchmark::State& state, adodb::Client& client,
                                     const std::string& setting, int first, int count) {
  adodb::Connection c;
  c.Open(client, setting);
  int i = 0;
  for (auto _ : state) {
    const std::int64_t no = first + (i++ * 37) % count;
    adodb::Recordset person;
    person.Open(kNumberQuery, {adodb::Value::Integer(no)}, c);
    std::size_t bytes = ReadAll(person, kPersonAliases);
    person.MoveFirst();
    const std::int64_t father = person.Field("Pvater").AsInteger();
    const std::int64_t mother = person.Field("Pmutter").AsInteger();
    for (const auto& [query, key] :
         {std::pair{kParentQuery, father}, std::pair{kParentQuery, mother},
          std::pair{kSiblingsQuery, no}, std::pair{kSpouseQuery, no}}) {
      adodb::Recordset related;
      related.Open(query, {adodb::Value::Integer(key)}, c);
      bytes += ReadAll(related, kRelatedAliases);
    }
    benchmark::DoNotOptimize(bytes);
  }
}

}  // namespace qorn_bench
