// Sample volumes for the tests of the files inside disk images: a ProDOS
// volume holding every storage type, sparse files, an extended file,
// lower-case names, dates, access and types, and a deep tree; a DOS 3.3
// volume holding every file type, a text file written at random, a deleted
// entry and a file whose track/sector lists make a chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/dos33_image_builder.h"
#include "support/prodos_image_builder.h"

namespace fixture {

// The files and directories of the sample ProDOS volume, in the order
// added. At 1,600 blocks and more it holds a tree file of data as well.
std::vector<ProdosFile> SampleProdosFiles(std::uint32_t blocks);
std::vector<ProdosDirectory> SampleProdosDirectories();
// A builder holding them (volume name "SAMPLE").
ProdosImageBuilder SampleProdosVolume(std::uint32_t blocks);

// An 800 KB volume filled as a real collection is: 133 files of text and
// binary data from 200 bytes to 9 KB (saplings, a few seedlings) in 22
// folders, about 650 KB in all (volume name "COLLECTION").
ProdosImageBuilder CollectionVolume();

// The files of the sample DOS 3.3 volume; one of them is deleted.
std::vector<Dos33Entry> SampleDos33Files();
Dos33ImageBuilder SampleDos33Volume();

// A file's bytes as reading gives them: the data, then zeros up to eof.
std::string ForkBytes(const std::string& data, std::uint32_t eof);

}  // namespace fixture
