// The check of a deflate stream that ParallelDeflate wrote, against the file it came from,
// block by block on several threads: one inflate of the whole stream, shared out.
//
// Each block's deflate data is inflated on its own, primed with the 32 KiB of the file that
// precede the block, and must give exactly the block's bytes of the file and end where a new
// deflate block begins (byte-aligned, not the last one; the last block alone ends the
// stream, with nothing after it). An inflater reading the stream from its start is in that
// very state at each such point: its window then holds those same 32 KiB, since the blocks
// before gave the file's bytes. So the stream as a whole inflates to the file, as unzip or
// 7z read it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace lorzip {

// Reads up to n bytes of the stream in order: the count, 0 at its end, -1 on an error.
using StreamReader = std::function<int64_t(char* buffer, std::size_t n)>;

struct BlockCheckResult {
  bool ok = false;
  std::string why;   // what failed, when not ok
  uint32_t crc = 0;  // CRC-32 of the file's bytes as read for the check
};

// blockEnds: where each block's data ends in the stream (DeflateTotals::blockEnds). The file
// is sourceFd, read with pread, which must still be size bytes long.
BlockCheckResult CheckDeflatedBlocks(const StreamReader& stream,
                                     const std::vector<uint64_t>& blockEnds, int sourceFd,
                                     uint64_t size, unsigned threads);

}  // namespace lorzip
