// Writing a text file of the kit: lines end with CR LF.
//
// A file is created (or emptied) by create, or opened for appending by append, which never
// creates: when the last 128 bytes of the file hold a character 26, the file is first cut at the
// first such character, and the new text follows what stood before it.
//
// Files that several programs append to at once (the score files) are shared safely: append
// waits for a lock on the file and holds it until the file is closed, so the cut and the lines
// of one program never mix with another's; createNew makes a shared file only where none
// stands, holding its first text from its first moment, and locked like an appended file.
//
// Lines gather in a buffer and reach the file when it fills and when the file is closed. While a
// file is open its pending lines are also written out by every stop of the program (see stop.h),
// so a line once written is never lost.
#pragma once

#include <string>
#include <string_view>

namespace kit {

class TextOut {
public:
    TextOut() = default;
    ~TextOut();
    TextOut(const TextOut&) = delete;
    TextOut& operator=(const TextOut&) = delete;

    // 0, or the run-time error number of the failure.
    int tryCreate(const std::string& name);
    // 2 when no regular file has the name (a dangling link included), 5 when a directory or some
    // other entry that is no regular file has it.
    int tryAppend(const std::string& name);
    // Creates the file holding firstText, only when no entry has the name: NameTaken when one
    // has it by the time the file would take it.
    int tryCreateNew(const std::string& name, std::string_view firstText);
    static constexpr int NameTaken = -1;
    // The same, but a failure stops the program with the run-time error line.
    void create(const std::string& name);
    void append(const std::string& name);

    void write(std::string_view text);
    void writeInteger(long long value, int width = 0);
    void endLine();                        // CR LF
    void writeLine(std::string_view text);  // text, then CR LF
    // Writes out what is pending and closes the file; a failure stops the program.
    void close();

    bool isOpen() const { return fd_ >= 0; }

private:
    void flush();
    void attach(int fd);
    static void flushPending(void* self);

    int fd_ = -1;
    std::string pending_;
};

}  // namespace kit
