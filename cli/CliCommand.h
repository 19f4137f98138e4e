#pragma once
// doryou-cli's commands as one table: each command's names, operands and options, and the help
// lines under its synopsis. The parsing of every command, the usage (--help) and the manual
// page's synopsis (checked against --help) all come from it.
//
// Exit codes, the same in every command:
//   0  done (3 for check: the project has findings);
//   1  a file could not be read or written (standard output included), a project is wrong, or
//      the command found no answer: a Japanese message on standard error;
//   2  a wrong call: an unknown command or option, a missing operand, option or argument (the
//      usage on standard error), or an option value that cannot be used (a message naming it).
// Commands throw EFailure for 1 and EUsage for 2 and return 0 or 3; main turns each into its
// code, and flushes standard output once at the end, a failure there being a failure to write.

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

enum TCliExit { kExitSuccess = 0, kExitFailure = 1, kExitUsage = 2, kExitFindings = 3 };

// A wrong call: its message on standard error, or with none the usage; exit code 2.
class EUsage : public std::runtime_error {
public:
    EUsage() : std::runtime_error("") {}
    explicit EUsage(const std::string& Message) : std::runtime_error(Message) {}
};

enum TCliOptionFlag : unsigned {
    kOptional = 0,
    kRequired = 1 << 0, // written without brackets; a call without it is wrong
    kRepeated = 1 << 1, // "..." after it; each value is kept
    kOrNext = 1 << 2,   // shares its brackets with the next one: "[--manhattan|--straight]"
    kUnlisted = 1 << 3, // parsed, and shown only in the command's own usage
};

struct TCliOption {
    const char* Name;     // "--json", "-o"
    const char* Argument; // "OUT.msh"; nullptr for a switch
    unsigned Flags;
};

struct TCliArgs;

struct TCliCommand {
    std::vector<const char*> Names; // several share one synopsis line, joined by "|"
    const char* Alias;              // another name, in no synopsis ("-h"); or nullptr
    const char* Operands;           // "FILE.msh OUT.csv"; a word in brackets may be left out
    std::vector<TCliOption> Options;
    const char* Help;    // the lines under the synopsis in the usage
    const char* Details; // when set, a wrong call of this command shows its own usage: its
                         // synopsis with every option, then these lines
    const char* Preface; // lines above the synopsis in the usage; or nullptr
    int (*Run)(const TCliArgs& Args);
};

// A call of a command, parsed.
struct TCliArgs {
    const TCliCommand* Command = nullptr;
    std::string Name; // the command's name as called
    std::vector<std::string> Operands;
    std::vector<std::pair<std::string, std::string>> Given; // the options in the order given
    // The program's own arguments, for what needs them (Qt's application object).
    int* Argc = nullptr;
    char** Argv = nullptr;

    bool Has(const char* Option) const;
    // The last value given to the option, or Default.
    std::string Value(const char* Option, const std::string& Default = std::string()) const;
    // Operand I, or "" when it was left out.
    std::string Operand(size_t I) const;
};

// The command called Name (one of its names or its alias), or nullptr.
const TCliCommand* FindCliCommand(const std::vector<TCliCommand>& Commands,
                                  const std::string& Name);

// Args (the words after the command's name) as the command's table entry reads them; EUsage
// for an unknown option, an option without its argument, an operand too many or too few, or a
// required option left out. A word that begins with "-" is an option unless it is "-" alone;
// an option's argument is the next word, whatever it is.
TCliArgs ParseCliArgs(const TCliCommand& Command, const std::vector<std::string>& Args);

// The usage of every command: each synopsis (wrapped at 80 columns) with its help lines.
std::string CliUsage(const std::vector<TCliCommand>& Commands);
// What a wrong call of Command shows: its own usage when it has details, else CliUsage.
std::string CliCommandUsage(const TCliCommand& Command, const std::vector<TCliCommand>& Commands);
