// Shared by the planet, race and spaceship page tests: a logged-in catalogue
// per backend, the requests of the site, and the expected bytes of the page
// frame and the fragments, written out from the literals of the pages (never
// taken from the extension).
#pragma once

#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "extension_double.h"

namespace qorn_test::pages {

// --- Expected bytes -------------------------------------------------------

inline const std::string kStyle =
    "<HTML><HEAD><style type=\"text/css\">\r\n<!--\r\n.verweis { text-decoration: none }\r\n"
    "-->\r\n</style>\r\n";
inline const std::string kBody =
    "</HEAD><BODY BGCOLOR=#000000 LINK=#F79C00 VLINK=#F79C00 TEXT=#FFCE00><H1>";
inline const std::string kPlanetScript =
    "<script language=\"Javascript\">\r\nfunction PlanetSpeichern()\r\n{\r\n"
    "document.AktionsFormular.submit();\r\n}\r\n</script>\r\n";
inline const std::string kFoot = "</BODY></HTML>";
inline const std::string kNoEntries = "<BIG>Keine Eintr&auml;ge gefunden</BIG>";
inline const std::string kSaved = "<BIG>Eintrag gespeichert</BIG>";
inline const std::string kNotSaved = "<BIG>Eintrag konnte nicht gespeichert werden</BIG>";
inline const std::string kTable = "<TABLE Border=\"0\" width=\"100%\">";
inline const std::string kTableEnd = "</TABLE>";

inline std::string Head(std::string_view title) {
  return kStyle + kBody + std::string(title) + "</H1>";
}
inline std::string PlanetFormHead(std::string_view title) {
  return kStyle + kPlanetScript + kBody + std::string(title) + "</H1>";
}
// A page with `content` between the head and the foot.
inline std::string Page(std::string_view title, std::string_view content = {}) {
  return Head(title) + std::string(content) + kFoot;
}

// A detail row, 30 % / 70 % or on the ship pages 40 % / 60 %.
inline std::string DetailRow(std::string_view label, std::string_view value) {
  return "<TR><TD width=\"30%\" valign=\"top\"><BIG>" + std::string(label) +
         "</BIG></TD><TD width=\"70%\" valign=\"top\"><BIG>" + std::string(value) +
         "</BIG></TD></TR>";
}
inline std::string ShipRow(std::string_view label, std::string_view value) {
  return "<TR><TD width=\"40%\" valign=\"top\"><BIG>" + std::string(label) +
         "</BIG></TD><TD width=\"60%\" valign=\"top\"><BIG>" + std::string(value) +
         "</BIG></TD></TR>";
}

// A record link and a result row; `command` is e.g. "PlanetSuchenAuswaehlen".
inline std::string Link(std::string_view command, std::string_view id, std::string_view text) {
  return "<A HREF=\"qornisapi.dll?Kommando=" + std::string(command) + "&Nummer=" +
         std::string(id) + "\" CLASS=\"verweis\">" + std::string(text) + "</A>";
}
inline std::string ResultRow(std::string_view command, std::string_view id, std::string_view text,
                             std::string_view second) {
  return "<TR><TD width=\"50%\"><A HREF=\"qornisapi.dll?Kommando=" + std::string(command) +
         "&Nummer=" + std::string(id) + "\" CLASS=\"verweis\"><BIG>" + std::string(text) +
         "</BIG></A></TD><TD width=\"50%\"><BIG>" + std::string(second) + "</BIG></TD></TR>";
}

// --- A logged-in catalogue per backend ------------------------------------

// One catalogue per backend for the whole test process, created when a test
// first asks for it; the login is process-wide, so the fixture logs in again
// whenever the backend changes.
class CataloguePages : public testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    Catalogue& catalogue = Db();
    catalogue.Reset();
    if (logged_in_ != Key()) {
      const std::string redirect_to_start =
          "<HTML><BODY BGCOLOR=#000000 onLoad=\"document.location='/qornarchiv/qorn.html'\">"
          "</BODY></HTML>";
      ASSERT_EQ(Post("Kommando=Anmelden&Servername=" + UrlEncode(catalogue.DataSource()) +
                     "&Nutzer=" + UrlEncode(catalogue.User()) +
                     "&Passwort=" + UrlEncode(catalogue.Password())),
                redirect_to_start);
      logged_in_ = Key();
    }
  }

  // The catalogues go before the process exits: dropping a PostgreSQL
  // database needs the client library, which is torn down at exit.
  static void TearDownTestSuite() {
    catalogues_.clear();
    logged_in_.reset();
  }

  // Whether this suite's catalogue lacks our schema's constraints, as one
  // migrated from another server may (Catalogue::DropConstraints).
  virtual bool WithoutConstraints() const { return false; }

  // The catalogue of this test's backend, reset before the test.
  Catalogue& Db() {
    auto& slot = catalogues_[Key()];
    if (!slot) {
      slot = std::make_unique<Catalogue>(GetParam());
      if (WithoutConstraints()) slot->DropConstraints();
    }
    return *slot;
  }

  static std::string Post(const std::string& body) {
    return ExtensionDouble::Instance().PostPage(body);
  }
  static std::string Get(const std::string& query) {
    return ExtensionDouble::Instance().GetPage(query);
  }
  static void LogOut() {
    Get("Kommando=Abmelden");
    logged_in_.reset();
  }

 private:
  using CatalogueKey = std::pair<Backend, bool>;  // the backend, and WithoutConstraints()
  CatalogueKey Key() const { return {GetParam(), WithoutConstraints()}; }

  static inline std::map<CatalogueKey, std::unique_ptr<Catalogue>> catalogues_;
  static inline std::optional<CatalogueKey> logged_in_;
};

}  // namespace qorn_test::pages
