// ODBC connection strings: the `odbc:` locations of the names file, which
// name a DSN or a driver and never a credential, and the string the client
// hands the driver manager, with the login's user and password added in the
// braced form, so that a ';' or '}' in a password cannot add a keyword.
#pragma once

#include <string>
#include <string_view>

#include "checked.h"

namespace adodb::detail {

// True when every keyword=value pair is well formed (keywords compared
// without regard to case and blanks around them, values braced or plain) and
// every keyword is one a location may carry: DSN, Driver, Server, Servername,
// Port, Database, SSLmode. A refusal names the fault, never a value.
Verdict CheckOdbcConnectionString(std::string_view text);

// `value` in braces, each '}' inside doubled.
std::string BracedOdbcValue(std::string_view value);

// The names file's connection string with UID and PWD appended. The password
// is always braced; the user only when it holds a character that would end
// or open a value (drivers differ in whether they take braces off a user
// name, and a plain name is what every driver reads alike). Either way no
// value can add a keyword.
std::string OdbcConnectionStringWithLogin(std::string_view connection_string, std::string_view user,
                                          std::string_view password);

}  // namespace adodb::detail
