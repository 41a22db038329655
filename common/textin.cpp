/*
 * Reads characters, numbers and lines from a descriptor through one buffer. The number and line
 * readers go through peek and next, which fall back to peekSlow and nextSlow when the buffer is
 * used up or holds character 26; peekSlow then calls fill. Once ended_ is set, fill reads no more
 * from the descriptor.
 */
#include "textin.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "names.h"
#include "numbers.h"
#include "stop.h"

namespace kit {

TextIn::~TextIn() {
    if (fd_ >= 0) ::close(fd_);
}

int TextIn::tryOpen(const std::string& name) {
    auto path = findFile(name);
    if (!path) {
        // A missing directory part of the name is "path not found", anything else "not found".
        auto slash = name.rfind('/');
        // For "a/b.txt" the directory "a" is checked; for "/b.txt" the slash is at 0 and the root
        // needs no check.
        if (slash != std::string::npos && slash > 0) {
            std::string directory = name.substr(0, slash);
            if (::access(directory.c_str(), F_OK) != 0) return ErrorPathNotFound;
        }
        return ErrorFileNotFound;
    }
    // Close-on-exec keeps the descriptor out of programs started while the file is open.
    int fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorNumber(errno, Operation::Open);
    fd_ = fd;
    // Drops what is left of an earlier file, so one reader can be used for several in turn.
    position_ = length_ = 0;
    ended_ = false;
    return 0;
}

void TextIn::open(const std::string& name) {
    int error = tryOpen(name);
    if (error != 0) runtimeError(error, Place::Open);
}

void TextIn::openDescriptor(int fd) {
    fd_ = fd;
    position_ = length_ = 0;
    ended_ = false;
}

void TextIn::close() {
    if (fd_ >= 0) ::close(fd_);
    // Keeps the destructor from closing the same number again, which might by then belong to
    // another file.
    fd_ = -1;
    ended_ = true;
}

// Overwrites the buffer, so it may be called only when every character in it has been consumed.
void TextIn::fill() {
    if (ended_ || fd_ < 0) {
        ended_ = true;
        return;
    }
    for (;;) {
        ssize_t n = ::read(fd_, buffer_, BufferSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) systemError(errno, Operation::Read);
        if (n == 0) {
            ended_ = true;
            return;
        }
        position_ = 0;
        length_ = static_cast<size_t>(n);
        return;
    }
}

char TextIn::peekSlow() {
    if (position_ >= length_) {
        if (ended_) return EndOfText;
        fill();
        if (ended_) return EndOfText;
    }
    char c = buffer_[position_];
    // The position stays on the 26, so every later peek meets it again and text behind it is never
    // reached.
    if (c == EndOfText) ended_ = true;
    return c;
}

char TextIn::nextSlow() {
    char c = peekSlow();
    if (c != EndOfText) ++position_;
    return c;
}

NumberText TextIn::numberText(size_t limit) {
    NumberText result;
    for (;;) {
        char c = peek();
        if (c == EndOfText) {
            result.ended = true;
            return result;
        }
        // The cast makes bytes from 128 up count as text, not as blanks.
        if (static_cast<unsigned char>(c) > 32) break;
        next();
    }
    // What goes beyond the limit stays in the input: with limit 32, a run of 40 digits is taken as
    // 32 and the next call gets the other 8.
    while (result.text.size() < limit) {
        char c = peek();
        if (c == EndOfText || static_cast<unsigned char>(c) <= 32) break;
        result.text.push_back(next());
    }
    return result;
}

IntegerRead TextIn::readInteger() {
    IntegerRead result;
    NumberText taken = numberText(IntegerTextLimit);
    result.text = taken.text;
    // Nothing but blanks before the end: the value stays 0 and is not malformed.
    if (taken.ended) return result;
    if (auto value = parseInteger(taken.text)) {
        result.value = *value;
    } else {
        result.malformed = true;
    }
    return result;
}

RealRead TextIn::readReal() {
    RealRead result;
    NumberText taken = numberText(RealTextLimit);
    result.text = taken.text;
    if (taken.ended) return result;
    if (auto value = parseReal(taken.text)) {
        result.value = *value;
    } else {
        result.malformed = true;
    }
    return result;
}

// Gives 0 at the end of the input too, so a caller that must tell the two apart has to use
// readInteger.
int32_t TextIn::readIntegerOrStop() {
    IntegerRead read = readInteger();
    if (read.malformed) runtimeError(ErrorInvalidNumber, Place::Read);
    return read.value;
}

void TextIn::skipLine() {
    for (;;) {
        char c = peek();
        if (c == EndOfText) return;
        next();
        if (c == '\r') {
            // This peek refills the buffer if needed, so a CR and LF split between two reads still
            // make one line end.
            if (peek() == '\n') next();
            return;
        }
    }
}

LineRead TextIn::readLine(size_t limit) {
    LineRead line;
    // Tells the end of the input from an empty line, which comes back with empty text and ended
    // false.
    if (atEnd()) {
        line.ended = true;
        return line;
    }
    for (;;) {
        char c = peek();
        if (c == EndOfText) return line;
        next();
        if (c == '\r') {
            if (peek() == '\n') next();
            return line;
        }
        if (line.text.size() < limit) {
            line.text.push_back(c);
        } else {
            // The loop still runs on to the line end, so the next read starts on a new line: "abc"
            // with limit 2 gives "ab" and cut.
            line.cut = true;
        }
    }
}

}  // namespace kit
