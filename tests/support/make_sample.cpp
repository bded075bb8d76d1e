// Writes the small sample archive kept in examples/ (run: make_sample PATH).
#include <cstdio>

#include "support/nufx_builder.h"
#include "support/run_tarlo.h"

// Writes a fixed three-record NuFX archive to the one path argument through the test archive
// builder, and returns 2 with a usage line for any other argument count. The records are a README
// that carries a comment thread, a program with its own file and extra types, and a file under a
// directory that has a version number and a thread CRC.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample PATH\n");
        return 2;
    }
    using fixture::MakeTime;
    fixture::Archive archive;
    archive.created = MakeTime(1993, 1, 15, 14, 5, 9, 6);
    archive.mod = MakeTime(1993, 2, 2, 9, 30, 0, 3);

    fixture::Record readme = fixture::StoredFile(
        "README", "Tarlo sample archive.\rIt holds a text file, a program and a directory.\r");
    readme.created = readme.mod = MakeTime(1993, 1, 14, 10, 0, 0, 5);
    readme.archived = MakeTime(1993, 1, 15, 14, 5, 9, 6);
    // The comment is inserted before the data thread, so it is listed first. Comment pads its text
    // with NULs to 200 bytes of room.
    readme.threads.insert(readme.threads.begin(),
                          fixture::Thread::Comment("Read me first.", 200));
    archive.records.push_back(readme);

    fixture::Record program = fixture::StoredFile("HELLO", std::string("\x20\x58\xFC\x60", 4));
    program.file_type = 0x06;
    program.extra_type = 0x2000;
    program.created = program.mod = MakeTime(1992, 12, 24, 18, 45, 30, 5);
    program.archived = MakeTime(1993, 1, 15, 14, 5, 10, 6);
    archive.records.push_back(program);

    fixture::Record notes = fixture::StoredFile("DOCS/NOTES.TXT", "Line one.\rLine two.\r");
    notes.created = notes.mod = MakeTime(1993, 1, 2, 8, 15, 0, 7);
    notes.archived = MakeTime(1993, 1, 15, 14, 5, 11, 6);
    notes.version_number = 3;
    // The CRC is computed only after version_number is set to 3, over the stored bytes. The other
    // two records keep thread_crc at 0.
    notes.threads.back().thread_crc = fixture::ThreadCrc(notes.threads.back().data);
    archive.records.push_back(notes);

    fixture::WriteFile(argv[1], fixture::Build(archive));
    return 0;
}
