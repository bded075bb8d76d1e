// The ProDOS file system: the volume directory at block 2, subdirectories,
// and the seedling, sapling, tree and extended files they list.
#pragma once

#include <memory>

#include "volume/block_device.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {

// Whether block 2 of the image is the key block of a ProDOS volume
// directory: no previous block, a next one inside the image, storage type
// $F, a name, and entries that fit a block (39 bytes, 13 to a block, as a
// rule).
bool ShowsProdosDirectory(const BlockDevice& image);

// Reads the volume header, counts the free blocks of the bitmap, and walks
// every directory depth first into volume.entries. Block numbers are
// checked against the volume's size, each directory block is read once
// (a chain that comes back, or a directory met twice, is a problem), and
// directories deeper than kMaxDirectoryDepth are not read.
void ReadProdosVolume(Volume& volume);

// The blocks of one fork: its key block, and the index blocks of a sapling
// or tree, each read when first needed.
std::unique_ptr<UnitMap> ProdosForkMap(const Volume& volume, const ProdosFork& fork);

}  // namespace tarlo
