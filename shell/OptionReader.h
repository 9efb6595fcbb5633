// OptionReader: the reader every command uses for the options at the start
// of its argument text ("-z", "-a 0x401000", "-l 40", "-vbl") and the
// values that follow them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A cursor over a command's argument text (none reads as the empty text).
// Options are a "-" and one letter; a command takes them in its own order
// and decides what ends them. Values are read where the cursor stands; no
// read moves past the end of the text.
class OptionReader {
public:
    explicit OptionReader(const char *text) : p_(text ? text : "") {}

    // The text from the cursor on.
    const char *Rest() const { return p_; }
    bool AtEnd() const { return *p_ == '\0'; }
    // The character at the cursor ('\0' at the end).
    char Peek() const { return *p_; }
    // Moves `count` characters on, stopping at the end.
    void Advance(size_t count = 1);
    // Moves past blanks and tabs.
    void SkipBlanks();

    // At "-" followed by one of `letters`: moves past both and answers the
    // letter. Otherwise answers 0 and does not move (a "-" with any other
    // letter, or at the end, is left for the command).
    char TakeOption(const char *letters);
    // At the option "-" `letter` standing alone (followed by a blank, a tab
    // or the end): moves past it and the blanks after it and answers true.
    // Otherwise answers false and does not move.
    bool TakeFlag(char letter);

    // A number by ParseNumber's rules in `base` (blanks before it skipped,
    // "-" negates, "0x" hexadecimal); the cursor moves past it.
    int64_t Number(int base);
    // A number by C rules (blanks before it skipped, a sign, decimal, "0x"
    // hexadecimal, a leading "0" octal), saturated to 64 bits; 0 without
    // digits. The cursor moves past it.
    int64_t CNumber();
    // The characters up to the next blank, tab or the end; the cursor moves
    // past them.
    std::string Word();

private:
    const char *p_;
};
