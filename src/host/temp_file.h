// The temporary archive that delete, update and freshen build, and the
// services that put it in place of the old one.
#pragma once

#include <memory>
#include <string>

#include "base/file_handle.h"
#include "base/reporter.h"
#include "host/cleanup.h"
#include "host/temp_name.h"

namespace tarlo {

// Creates an empty archive file if none exists; an existing file is left as
// it is. Fatal when it cannot be created.
void ArcfiCreate(const char* name);

// A name "tarlXXXX.tmp" in directory (empty: the current one) that names no
// existing file.
std::string MakeTemp(const std::string& directory, Reporter& reporter);

// Puts the file old_name in place of new_name in one atomic step, so that
// new_name always names a complete archive. A refusal is a warning told to
// reporter, and the file keeps its temporary name.
void Rename(const char* old_name, const char* new_name, Reporter& reporter);

// A new archive under construction beside the archive it will replace. It is
// created exclusively, readable by its owner alone until it takes the old
// archive's mode, and removed again (also when a signal ends the run) unless
// Install put it in place, so a failure at any point leaves the old archive
// as it was.
class TempArchive {
public:
    // procedure names the caller for the fatal reports of a failed create or
    // close; reporter hears the warnings, and must outlive the archive.
    TempArchive(const std::string& archive_name, const char* procedure, Reporter& reporter);
    ~TempArchive();
    TempArchive(const TempArchive&) = delete;
    TempArchive& operator=(const TempArchive&) = delete;

    int fd() const { return file_.get(); }
    const std::string& name() const { return name_; }

    // Writes the file out to the disk and closes it, taking the archive's
    // permission bits; close_message is reported if that fails.
    void Close(const char* close_message);

    // Renames the closed file over the archive.
    void Install();

private:
    std::string archive_name_;
    std::string name_;
    const char* procedure_;
    Reporter& reporter_;
    FileHandle file_;
    std::unique_ptr<RemoveOnSignal> remove_on_signal_;
    bool installed_ = false;
};

}  // namespace tarlo
