#include "CliCommand.h"

#include <cstring>

namespace {

constexpr size_t kUsageWidth = 80;
constexpr const char* kFirstLead = "使い方: ";
constexpr const char* kLead = "       ";         // as wide as kFirstLead, taken for it in wrapping
constexpr const char* kContinued = "          "; // a synopsis too long for one line goes on here

const TCliOption* FindOption(const TCliCommand& Command, const std::string& Name) {
    for (const TCliOption& o : Command.Options)
        if (Name == o.Name)
            return &o;
    return nullptr;
}

// Operands: how many at least, how many at most.
std::pair<size_t, size_t> OperandCounts(const TCliCommand& Command) {
    size_t least = 0, most = 0;
    const char* p = Command.Operands ? Command.Operands : "";
    while (*p) {
        while (*p == ' ')
            ++p;
        if (!*p)
            break;
        ++most;
        if (*p != '[')
            ++least;
        while (*p && *p != ' ')
            ++p;
    }
    return {least, most};
}

std::string OptionText(const TCliOption& O) {
    std::string s = O.Name;
    if (O.Argument)
        s += std::string(" ") + O.Argument;
    return s;
}

// The synopsis's words after the names and operands: options, each in brackets unless
// required, those joined by kOrNext in one pair of brackets.
std::vector<std::string> SynopsisItems(const TCliCommand& Command, bool Everything) {
    std::vector<std::string> items;
    std::string joined; // options waiting for the one they share brackets with
    for (const TCliOption& o : Command.Options) {
        if ((o.Flags & kUnlisted) && !Everything)
            continue;
        if (o.Flags & kOrNext) {
            joined += OptionText(o) + "|";
            continue;
        }
        std::string item = joined + OptionText(o);
        joined.clear();
        if (!(o.Flags & kRequired))
            item = "[" + item + "]";
        if (o.Flags & kRepeated)
            item += "...";
        items.push_back(item);
    }
    return items;
}

// "doryou-cli NAME OPERANDS [OPTION]...", wrapped, each line ended.
std::string Synopsis(const TCliCommand& Command, const char* Lead, bool Everything) {
    std::string names;
    for (const char* n : Command.Names)
        names += (names.empty() ? "" : "|") + std::string(n);
    std::string text = std::string(Lead) + "doryou-cli " + names;
    if (Command.Operands && *Command.Operands)
        text += std::string(" ") + Command.Operands;
    size_t column = std::strlen(kLead) + text.size() - std::strlen(Lead);
    for (const std::string& item : SynopsisItems(Command, Everything)) {
        if (column + 1 + item.size() > kUsageWidth) {
            text += std::string("\n") + kContinued + item;
            column = std::strlen(kContinued) + item.size();
        } else {
            text += " " + item;
            column += 1 + item.size();
        }
    }
    return text + "\n";
}

} // namespace

bool TCliArgs::Has(const char* Option) const {
    for (const auto& g : Given)
        if (g.first == Option)
            return true;
    return false;
}

std::string TCliArgs::Value(const char* Option, const std::string& Default) const {
    for (auto g = Given.rbegin(); g != Given.rend(); ++g)
        if (g->first == Option)
            return g->second;
    return Default;
}

std::string TCliArgs::Operand(size_t I) const {
    return I < Operands.size() ? Operands[I] : std::string();
}

const TCliCommand* FindCliCommand(const std::vector<TCliCommand>& Commands,
                                  const std::string& Name) {
    for (const TCliCommand& c : Commands) {
        if (c.Alias && Name == c.Alias)
            return &c;
        for (const char* n : c.Names)
            if (Name == n)
                return &c;
    }
    return nullptr;
}

TCliArgs ParseCliArgs(const TCliCommand& Command, const std::vector<std::string>& Args) {
    TCliArgs parsed;
    parsed.Command = &Command;
    const auto [least, most] = OperandCounts(Command);
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& a = Args[i];
        if (a != "-" && a.rfind('-', 0) == 0) {
            const TCliOption* o = FindOption(Command, a);
            if (!o || (o->Argument && i + 1 >= Args.size()))
                throw EUsage();
            parsed.Given.emplace_back(a, o->Argument ? Args[++i] : std::string());
        } else if (parsed.Operands.size() < most) {
            parsed.Operands.push_back(a);
        } else {
            throw EUsage();
        }
    }
    if (parsed.Operands.size() < least)
        throw EUsage();
    for (const TCliOption& o : Command.Options)
        if ((o.Flags & kRequired) && !parsed.Has(o.Name))
            throw EUsage();
    return parsed;
}

std::string CliUsage(const std::vector<TCliCommand>& Commands) {
    std::string text;
    for (const TCliCommand& c : Commands) {
        if (c.Preface)
            text += c.Preface;
        text += Synopsis(c, &c == &Commands.front() ? kFirstLead : kLead, false);
        text += c.Help;
    }
    return text;
}

std::string CliCommandUsage(const TCliCommand& Command, const std::vector<TCliCommand>& Commands) {
    if (!Command.Details)
        return CliUsage(Commands);
    return Synopsis(Command, kFirstLead, true) + Command.Details;
}
