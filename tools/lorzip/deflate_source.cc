/*
 * Answers libzip's source commands for a file that ParallelDeflate compresses as it is read. Open
 * creates the engine, each read pulls deflated bytes from it, and the read that first returns 0
 * copies the engine's totals to the caller's DeflateTotals. Stat takes the CRC and compressed size
 * from that copy, so it can still give them after close has destroyed the engine.
 */
#include "lorzip/deflate_source.h"

#include <memory>

#include "zip/zip_archive.h"

namespace lorzip {
namespace {

// The general purpose bits 1 and 2 of a deflate entry: how hard the data was compressed
// (unzip -v shows "Defl:X" for maximum, "Defl:N" for normal, "Defl:F" for the fastest).
zip_uint16_t LevelFlags(int level) {
  // Level 9 gives 0x0002 (bit 1 alone), level 1 gives 0x0006 (both bits), and level 6 leaves both
  // clear.
  if (level >= 8) return 0x0002;
  if (level == 1 || level == 2) return 0x0006;
  return 0;
}

class DeflateSource : public lorvant::ZipSourceObject {
 public:
  DeflateSource(const DeflateSourceOptions& options, DeflateTotals* totals)
      : options_(options), totals_(totals) {}

 private:
  zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) override {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        // A source opened again starts over, so Stat must not offer the CRC of the earlier pass
        // until this one has reached its end.
        complete_ = false;
        engine_ = std::make_unique<ParallelDeflate>(
            *options_.file, static_cast<uint64_t>(options_.st.st_size), options_.level,
            options_.threads, options_.dropCache, options_.deflate);
        return 0;
      case ZIP_SOURCE_READ:
        return Read(static_cast<char*>(data), len);
      case ZIP_SOURCE_CLOSE:
        engine_.reset();  // the threads end here
        return 0;
      case ZIP_SOURCE_STAT:
        return Stat(data, len);
      case ZIP_SOURCE_GET_FILE_ATTRIBUTES:
        return Attributes(data, len);
      case ZIP_SOURCE_SUPPORTS:
        // The argument list is variadic and ends at -1. Seeking is not in it, so libzip can only
        // read this source from front to back.
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
      default:
        return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

 private:
  zip_int64_t Read(char* buffer, zip_uint64_t len) {
    // There is an engine only between open and close.
    if (!engine_) return Fail(ZIP_ER_INTERNAL, 0);
    int64_t got = engine_->Read(buffer, static_cast<std::size_t>(len));
    if (got < 0) {
      // Only failedCheck is filled in on this path; the other totals keep what they held.
      totals_->failedCheck = engine_->checkFailure();
      return Fail(ZIP_ER_READ, engine_->error());
    }
    // A read of length 0 also returns 0 without being the end of the data, hence the test of len.
    // complete_ keeps further reads at the end from copying the totals again.
    if (got == 0 && len > 0 && !complete_) {
      complete_ = true;
      *totals_ = engine_->totals();
    }
    return got;
  }

  // Before the data is read, its method and size; after, its CRC and compressed size too.
  zip_int64_t Stat(void* data, zip_uint64_t len) {
    // The macro gives nullptr and sets the error when len is too small for the structure.
    zip_stat_t* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, error());
    if (st == nullptr) return -1;
    zip_stat_init(st);
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_MTIME;
    st->size = static_cast<zip_uint64_t>(options_.st.st_size);
    st->comp_method = ZIP_CM_DEFLATE;
    st->encryption_method = ZIP_EM_NONE;
    st->mtime = options_.st.st_mtime;
    if (complete_) {
      st->valid |= ZIP_STAT_CRC | ZIP_STAT_COMP_SIZE;
      st->crc = totals_->crc;
      st->comp_size = totals_->compressedSize;
    }
    return sizeof(zip_stat_t);
  }

  // What libzip's own file sources say of a file: made on Unix, its mode, and here also how
  // hard it was compressed.
  zip_int64_t Attributes(void* data, zip_uint64_t len) {
    zip_file_attributes_t* attributes =
        ZIP_SOURCE_GET_ARGS(zip_file_attributes_t, data, len, error());
    if (attributes == nullptr) return -1;
    attributes->valid |= ZIP_FILE_ATTRIBUTES_HOST_SYSTEM |
                         ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES |
                         ZIP_FILE_ATTRIBUTES_GENERAL_PURPOSE_BIT_FLAGS;
    attributes->host_system = ZIP_OPSYS_UNIX;
    // The Unix mode goes in the upper 16 bits: a regular file of mode 0100644 (0x81a4) gives
    // 0x81a40000.
    attributes->external_file_attributes = (static_cast<zip_uint32_t>(options_.st.st_mode) & 0xffff)
                                           << 16;
    attributes->general_purpose_bit_flags = LevelFlags(options_.level);
    // The mask tells libzip which flag bits are meant, so bits 1 and 2 count even when both are 0.
    attributes->general_purpose_bit_mask = 0x0006;
    return 0;
  }

  DeflateSourceOptions options_;
  DeflateTotals* totals_;
  std::unique_ptr<ParallelDeflate> engine_;
  bool complete_ = false;
};

}  // namespace

zip_source_t* NewDeflateSource(zip_t* za, const DeflateSourceOptions& options,
                               DeflateTotals* totals) {
  return lorvant::ZipSourceObject::Make(std::make_unique<DeflateSource>(options, totals),
                                        zip_get_error(za));
}

}  // namespace lorzip
