// Reading a text file of the kit: characters, numbers and lines.
//
// The character 26 marks the end of a text file: from the first one on, and at the real end of
// the file, every read sees the end. Reading is buffered; a failing read of an open file stops
// the program with the run-time error line (a disk read error, unless the system says more).
#pragma once

#include <cstdint>
#include <string>

namespace kit {

inline constexpr char EndOfText = 26;

// The text of one number as the reader took it.
struct NumberText {
    std::string text;   // empty when the input ended before a number began
    bool ended = false;  // the input ended first: the number reads as 0 without an error
};

// One integer read: the value, or malformed text (which the caller may take as error 106).
struct IntegerRead {
    int32_t value = 0;
    bool malformed = false;
    std::string text;  // what was taken, at most 32 characters
};

// One line read as text.
struct LineRead {
    std::string text;    // its characters without the line end, at most the limit of them
    bool cut = false;    // the line held more characters than were kept
    bool ended = false;  // the input had already ended: there was no line to read
};

struct RealRead {
    long double value = 0;  // in working precision, not yet rounded to Real6
    bool malformed = false;
    std::string text;
};

inline constexpr size_t IntegerTextLimit = 32;
inline constexpr size_t RealTextLimit = 64;

class TextIn {
public:
    TextIn() = default;
    ~TextIn();
    TextIn(const TextIn&) = delete;
    TextIn& operator=(const TextIn&) = delete;

    // Opens the file the name means (without regard to case) and returns 0, or the run-time
    // error number of the failure (2 when no such regular file exists).
    int tryOpen(const std::string& name);
    // The same, but a failure stops the program with the run-time error line.
    void open(const std::string& name);
    // Reads from an already open descriptor (standard input, say); the reader owns it.
    void openDescriptor(int fd);
    void close();

    // The next character without consuming it; EndOfText at the end. The buffered case is inline,
    // since the readers take one character at a time.
    char peek() {
        if (position_ < length_ && buffer_[position_] != EndOfText) return buffer_[position_];
        return peekSlow();
    }
    // The next character, consumed; EndOfText at the end (and it stays there).
    char next() {
        if (position_ < length_ && buffer_[position_] != EndOfText) return buffer_[position_++];
        return nextSlow();
    }
    bool atEnd() { return peek() == EndOfText; }

    // Characters 0..32 are skipped (26 ends the input instead); the text then runs to the next
    // character of code 32 or less, but takes at most limit characters.
    NumberText numberText(size_t limit);
    IntegerRead readInteger();
    RealRead readReal();
    // An integer; malformed text stops the program with run-time error 106.
    int32_t readIntegerOrStop();

    // Past the next CR and an LF that directly follows it; the end of the input stops the skip.
    // A bare LF does not end a line.
    void skipLine();
    // The characters up to the next line end (as skipLine takes it), which is consumed too; at most
    // limit of them are kept. Text after the last line end is a last line; an input that has
    // ended holds no further line.
    LineRead readLine(size_t limit);

private:
    void fill();
    char peekSlow();
    char nextSlow();

    int fd_ = -1;
    static constexpr size_t BufferSize = 65536;
    char buffer_[BufferSize];
    size_t position_ = 0;
    size_t length_ = 0;
    bool ended_ = false;
};

}  // namespace kit
