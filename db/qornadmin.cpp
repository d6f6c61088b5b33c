// qornadmin: creates SQLite catalogues of the Qorn archive, manages the
// accounts that log in to them, backs them up and restores them, upgrades a
// catalogue to this program's schema version (or writes the script that does
// it on PostgreSQL), copies a catalogue between data sources, prints the
// change history the site's saves write, and makes the key of a session store
// several hosts share. The schema,
// the sentinel rows and the demo catalogue are built into the program, so it
// needs no file beside it.
// Passwords come from standard input only, never from the command line.
//
// Exit status: 0 done, 1 the work failed (the message says why), 2 the
// command line was wrong.
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "accounts.h"
#include "adodb/code_page.h"
#include "catalogue_commands.h"
#include "catalogue_failure.h"
#include "command_arguments.h"
#include "copy_command.h"
#include "history_command.h"
#include "secret_input.h"
#include "session_key.h"
#include "sqlite_catalogue.h"
#include "utf8_text.h"

namespace {

using qorn_admin::Arguments;
using qorn_admin::kDone;
using qorn_admin::RequireCount;
using qorn_admin::UsageError;
using qorn_db::CatalogueFailure;

// Turns the command line into one call of a handler from a table, and the outcome into an exit
// status. Run matches the first word, or the first two after account, against kCommands; it
// answers a help word itself and otherwise passes the remaining arguments on. The handlers settle
// their arguments before they touch a catalogue, and report on standard output once the work is
// done. A UsageError ends in Run, where the command's usage line is at hand, and gives 2. Other
// exceptions derived from std::exception travel on to main and give 1.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Longest user name, in bytes: the login form and the connection setting
// carry it, and no real name comes near.
constexpr std::size_t kMaxUserBytes = 128;

// A user name must be one that the login page can send and the connection
// setting can carry without quoting surprises.
void CheckUserName(std::string_view user) {
  // Must come first: front() and back() below are undefined on an empty name.
  if (user.empty()) throw UsageError("the user name is empty");
  // Bytes count, not letters: 64 letters of two bytes each make 128 and pass, 65 make 130 and are
  // refused.
  if (user.size() > kMaxUserBytes)
    throw UsageError("the user name is longer than " + std::to_string(kMaxUserBytes) + " bytes");
  // A blank inside, as in "anna maria", is allowed.
  if (user.front() == ' ' || user.back() == ' ')
    throw UsageError("the user name starts or ends with a blank");
  // The cast is needed where char is signed: the bytes of "ü" (0xC3 0xBC) would be negative there,
  // so below 0x20, and the name would be refused as holding a control character.
  for (char c : user)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw UsageError("the user name holds a control character");
  // Comes before the Windows-1252 test so that malformed bytes get a message of their own. Of
  // well-formed names, "é" passes the next test and "ł" does not.
  if (!qorn_db::IsUtf8(user)) throw UsageError("the user name is not UTF-8 text");
  // The login page sends the user name in Windows-1252, as it sends the password.
  if (!adodb::IsWindows1252Text(user))
    throw UsageError(
        "the user name holds a character outside Windows-1252, which the login page cannot send");
}

// The option may stand before or after the file. Any other word counts as a file, so a misspelt
// option beside the file name makes two files and fails the count.
int Init(Arguments args) {
  qorn_db::WithDemo demo = qorn_db::WithDemo::No;
  std::vector<std::string_view> files;
  for (std::string_view arg : args) {
    if (arg == "--demo") demo = qorn_db::WithDemo::Yes;
    else files.push_back(arg);
  }
  // Guards files[0], which would be out of bounds if only --demo were given.
  RequireCount(files, 1);
  qorn_db::CreateSqliteCatalogue(std::string(files[0]), demo);
  std::cout << "created " << files[0] << " with the tables, the sentinel rows"
            << (demo == qorn_db::WithDemo::Yes ? " and the demo catalogue" : "") << "\n"
            << "add a login with: qornadmin account add " << files[0] << " USER\n";
  return kDone;
}

// Takes --read-only or --read-write out of the arguments; the rest stay in `rest`.
std::optional<qorn_db::Access> TakeAccessOption(Arguments args, std::vector<std::string_view>& rest,
                                                bool read_write_allowed) {
  // Stays empty when neither option is given. The callers depend on that: AccountAdd turns it into
  // read-write, AccountChange takes it to mean a new password.
  std::optional<qorn_db::Access> access;
  for (std::string_view arg : args) {
    // Declared afresh for each argument, so an option seen earlier cannot make a later plain word
    // look like one.
    std::optional<qorn_db::Access> given;
    if (arg == "--read-only") given = qorn_db::Access::ReadOnly;
    else if (arg == "--read-write" && read_write_allowed) given = qorn_db::Access::ReadWrite;
    // Where read-write is not allowed, --read-write lands here as a plain word: "account add a.db
    // anna --read-write" leaves three words in rest and fails AccountAdd's count of two.
    if (!given) {
      rest.push_back(arg);
      continue;
    }
    // The same option given twice is accepted; two different ones are refused, so that the last
    // does not silently win.
    if (access && *access != *given) throw UsageError("give --read-only or --read-write, not both");
    access = given;
  }
  return access;
}

// Everything that can refuse the request cheaply comes before the password is read, so nobody
// types one for a name that is malformed or taken.
int AccountAdd(Arguments args) {
  std::vector<std::string_view> rest;
  const qorn_db::Access access = TakeAccessOption(args, rest, /*read_write_allowed=*/false)
                                     .value_or(qorn_db::Access::ReadWrite);
  RequireCount(rest, 2);
  // Only adding checks the form of the name. The other account commands merely look it up, so an
  // entry whose name breaks these rules can still be changed or removed.
  CheckUserName(rest[1]);
  const auto db = qorn_db::OpenCatalogue(std::string(rest[0]));
  // An early refusal, not the guarantee: another process may add the same name while the password
  // is being typed. AddAccount's insert catches that case.
  if (qorn_db::HasAccount(*db, rest[1]))
    throw CatalogueFailure("account " + std::string(rest[1]) + " exists already");
  const qorn_db::Secret password = qorn_db::ReadNewPassword(rest[1]);
  qorn_db::AddAccount(*db, rest[1], password.view(), qorn_db::HashCost::Interactive, access);
  std::cout << "added " << (access == qorn_db::Access::ReadOnly ? "read-only " : "") << "account "
            << rest[1] << "\n";
  return kDone;
}

// With --read-only or --read-write only the rights change; without, the password.
int AccountChange(Arguments args) {
  std::vector<std::string_view> rest;
  const std::optional<qorn_db::Access> access =
      TakeAccessOption(args, rest, /*read_write_allowed=*/true);
  RequireCount(rest, 2);
  const auto db = qorn_db::OpenCatalogue(std::string(rest[0]));
  // Looked up before the password is asked for. SetAccess and ChangePassword find out again by
  // themselves, should the account vanish in between.
  if (!qorn_db::HasAccount(*db, rest[1]))
    throw CatalogueFailure("no account " + std::string(rest[1]));
  // Tests whether an option was given, not which one: ReadWrite is the enumeration's zero value
  // and still enters this branch.
  if (access) {
    qorn_db::SetAccess(*db, rest[1], *access);
    std::cout << "account " << rest[1] << " is now "
              << (*access == qorn_db::Access::ReadOnly ? "read-only" : "read-write") << "\n";
    return kDone;
  }
  const qorn_db::Secret password = qorn_db::ReadNewPassword(rest[1]);
  qorn_db::ChangePassword(*db, rest[1], password.view(), qorn_db::HashCost::Interactive);
  std::cout << "changed the password of " << rest[1] << "\n";
  return kDone;
}

// Needs no look-up first: RemoveAccount throws when its DELETE finds no row, so the message is
// printed only after a row went.
int AccountRemove(Arguments args) {
  RequireCount(args, 2);
  const auto db = qorn_db::OpenCatalogue(std::string(args[0]));
  qorn_db::RemoveAccount(*db, args[1]);
  std::cout << "removed account " << args[1] << "\n";
  return kDone;
}

int AccountList(Arguments args) {
  RequireCount(args, 1);
  const auto db = qorn_db::OpenCatalogue(std::string(args[0]));
  // The names come in the order ListAccounts gives them. Without any account nothing is printed
  // and the status is still 0.
  for (const qorn_db::AccountEntry& account : qorn_db::ListAccounts(*db))
    std::cout << account.user << (account.access == qorn_db::Access::ReadOnly ? " (read-only)" : "")
              << "\n";
  return kDone;
}

// The parser throws an error type of its own, which Run does not know. Turning it into UsageError
// yields the usage line and status 2. RunCopy stands outside the try block, so this translation
// covers the parsing only.
int Copy(Arguments args) {
  qorn_db::CopyOptions options;
  try {
    options = qorn_db::ParseCopyArguments(args);
  } catch (const qorn_db::CopyUsageError& error) {
    throw UsageError(error.what());
  }
  qorn_db::RunCopy(options, std::cout);
  return kDone;
}

int History(Arguments args) {
  qorn_db::RunHistory(args, std::cout);
  return kDone;
}

// One row of the command table. The name is what Run compares, with a single blank between the two
// words of an account command. The usage text follows "qornadmin " in print and so leaves the
// program name out; the help text brings its own final newline.
struct Command {
  std::string_view name;
  // Gets the arguments after the command's name and returns the exit status.
  int (*run)(Arguments);
  std::string_view usage;
  std::string_view help;
};

// Ten commands: a scan in order finds one at once.
const Command kCommands[] = {
    {"init", Init, "init CATALOGUE.db [--demo]",
     "Creates a new SQLite catalogue: the tables, the three sentinel rows numbered 100\n"
     "and, with --demo, the demo catalogue; in WAL mode, readable by its owner only.\n"
     "An existing file is never overwritten.\n"},
    {"account add", AccountAdd, "account add CATALOGUE.db USER [--read-only]",
     "Adds a login. The password is read from standard input: asked for twice without\n"
     "echo at a terminal, otherwise the first line. Only a salted slow hash is stored.\n"
     "With --read-only the login can read every page but save nothing.\n"},
    {"account change", AccountChange,
     "account change CATALOGUE.db USER [--read-only | --read-write]",
     "Gives an existing login a new password, read as for account add; with\n"
     "--read-only or --read-write it changes what the login may do instead.\n"
     "Takes effect at the login's next page: the old password no longer opens.\n"},
    {"account remove", AccountRemove, "account remove CATALOGUE.db USER",
     "Removes a login. Takes effect at its next page.\n"},
    {"account list", AccountList, "account list CATALOGUE.db",
     "Lists the user names of the logins, one per line; read-only ones are marked\n"
     "\"(read-only)\".\n"},
    {"backup", qorn_admin::Backup, "backup CATALOGUE.db COPY.db",
     "Copies the catalogue into COPY.db, a new file readable by its owner only, while\n"
     "the site may read and write it: the copy holds every transaction committed when\n"
     "it began and none half. An existing COPY.db is never overwritten.\n"},
    {"restore", qorn_admin::Restore, "restore COPY.db CATALOGUE.db [--force]",
     "Replaces the whole content of CATALOGUE.db with the backup COPY.db; the site's\n"
     "open connections see the restored catalogue at once. A missing CATALOGUE.db is\n"
     "created, readable by its owner only. A COPY.db without any account is refused,\n"
     "since nobody could log in afterwards, unless --force is given.\n"},
    {"upgrade", qorn_admin::Upgrade, "upgrade CATALOGUE.db | upgrade --postgresql",
     "Brings the catalogue to the schema version of this program, all steps in one\n"
     "transaction, and refuses a catalogue of a newer version. --postgresql writes the\n"
     "psql script that does the same on a PostgreSQL catalogue instead:\n"
     "  qornadmin upgrade --postgresql | psql --single-transaction -v ON_ERROR_STOP=1 -d DATABASE\n"},
    {"copy", Copy, qorn_db::kCopyUsage, qorn_db::kCopyHelp},
    {"history", History, qorn_db::kHistoryUsage, qorn_db::kHistoryHelp},
    {"session-key", qorn_admin::MakeSessionKey, "session-key FILE",
     "Makes a new session key in FILE, readable by its owner only: the key with which\n"
     "hosts sharing a session store (isapihost --session-key FILE) seal the logins it\n"
     "holds. Give every host of one store the same file, owned by the service's user.\n"
     "An existing FILE is never overwritten.\n"},
};

// The caller picks the stream: help that was asked for goes to standard output, help after a
// mistake to standard error, out of the way of piped output.
void PrintOverview(std::ostream& out) {
  out << "qornadmin: creates SQLite catalogues of the Qorn archive, manages their logins,\n"
         "backs them up, upgrades them, copies a catalogue between data sources, shows\n"
         "its change history and makes the key of a session store several hosts share.\n\n"
         "Usage:\n";
  // Taken from the table, so a new row appears here without further change.
  for (const Command& command : kCommands) out << "  qornadmin " << command.usage << "\n";
  out << "\nqornadmin COMMAND --help explains one command. Passwords are read from\n"
         "standard input, never from the command line.\n";
}

// Run applies this to the first word and to the words after a command, so "init help" explains
// init just as "init --help" does.
bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

// Owns the list of arguments for the whole call; the handlers get a view into it.
int Run(std::vector<std::string_view> args) {
  if (args.empty()) {
    PrintOverview(std::cerr);
    return kUsage;
  }
  if (IsHelp(args[0])) {
    PrintOverview(std::cout);
    return kDone;
  }
  std::string name(args[0]);
  std::size_t used = 1;
  // Joins the two words: "account add a.db anna" becomes the name "account add" with used = 2,
  // leaving a.db and anna. A help word is not joined, so "account --help" keeps the name
  // "account", matches no row and is answered after the loop.
  if (name == "account" && args.size() > 1 && !IsHelp(args[1])) {
    name += " ";
    name += args[1];
    used = 2;
  }
  for (const Command& command : kCommands) {
    if (command.name != name) continue;
    // used never exceeds the number of arguments, so the rest may be empty but not out of range.
    const Arguments rest = Arguments(args).subspan(used);
    // Looks through all the arguments before the handler runs, so "init a.db --help" creates
    // nothing.
    for (std::string_view arg : rest) {
      if (IsHelp(arg)) {
        std::cout << "Usage: qornadmin " << command.usage << "\n\n" << command.help;
        return kDone;
      }
    }
    try {
      return command.run(rest);
    } catch (const UsageError& error) {
      std::cerr << "qornadmin " << command.name << ": " << error.what() << "\n"
                << "Usage: qornadmin " << command.usage << "\n";
      return kUsage;
    }
  }
  // The name is still plain "account" only if nothing or a help word followed it, so a second
  // argument here must be a help word.
  if (name == "account" && args.size() > 1) {  // account --help
    PrintOverview(std::cout);
    return kDone;
  }
  // The word account stood alone. An unknown second word, as in "account rename", was joined to
  // the name and is reported below.
  if (name == "account") {
    std::cerr << "qornadmin account: say add, change, remove or list\n";
    PrintOverview(std::cerr);
    return kUsage;
  }
  std::cerr << "qornadmin: unknown command " << name << "\n";
  PrintOverview(std::cerr);
  return kUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program's name. The views point into argv, which lasts as long as the program.
  std::vector<std::string_view> args(argv + 1, argv + argc);
  try {
    return Run(std::move(args));
  } catch (const std::exception& failure) {
    std::cerr << "qornadmin: " << failure.what() << "\n";
    return kFailed;
  }
}
