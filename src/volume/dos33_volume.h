// The DOS 3.3 file system of a 140 KB floppy: the VTOC, the catalog chain,
// and each file's chain of track/sector lists.
#pragma once

#include <memory>

#include "volume/block_device.h"
#include "volume/fork_reader.h"
#include "volume/volume.h"

namespace tarlo {

// Whether track 17, sector 0 of the image is a DOS 3.3 VTOC: catalog track
// 17, DOS release 3, 35 tracks of 16 sectors.
bool ShowsDos33Vtoc(const BlockDevice& image);

// Reads the VTOC and the catalog into volume.entries, skipping deleted
// entries, and walks each file's track/sector lists to find its sectors and
// length. Every track and sector is checked against the volume's 35
// tracks; a catalog sector is read once, and a track/sector list belongs to
// one file only (a chain that comes back, or reaches another file's list,
// ends there as a problem).
void ReadDos33Volume(Volume& volume);

// The sectors of a file, through its track/sector lists.
std::unique_ptr<UnitMap> Dos33FileMap(const Volume& volume, const Dos33File& file);

}  // namespace tarlo
