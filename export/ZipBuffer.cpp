/*
 * Packs named byte arrays into a zip by letting libzip write to a growable in-memory source, then
 * reading that source back into one QByteArray. The source needs a reference of its own, because
 * closing the archive drops the one the archive holds. Failures up to the close go through one
 * helper that turns the libzip error into an exception.
 */
#include "export/ZipBuffer.h"

#include <stdexcept>
#include <zip.h>

namespace {

// Fast deflate: text of coordinates packs nearly as well as at the default
// level in a fraction of the time.
constexpr zip_uint32_t kLevel = 1;

[[noreturn]] void Fail(zip_error_t* error)
{
  // Copied first, since zip_error_fini frees the string that zip_error_strerror returned.
  const std::string text = std::string("Cannot build the archive: ") + zip_error_strerror(error);
  zip_error_fini(error);
  throw std::runtime_error(text);
}

} // namespace

QByteArray ZipInMemory(const std::vector<std::pair<QString, QByteArray>>& entries)
{
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!buffer)
    Fail(&error);
  // The archive writes into the buffer source, which outlives it.
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(buffer);
    Fail(&error);
  }
  for (const auto& [name, data] : entries) {
    // libzip keeps a pointer to these bytes and reads them in zip_close, so they must stay
    // unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
    const QByteArray utf8 = name.toUtf8();
    // A repeated name replaces the earlier entry. On success the archive owns the source; on
    // failure it is still ours to free.
    const zip_int64_t index =
        source ? zip_file_add(archive, utf8.constData(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, kLevel) < 0) {
      if (source && index < 0)
        zip_source_free(source);
      // The code is taken before zip_discard destroys the archive that holds it.
      zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
      zip_discard(archive);
      zip_source_free(buffer);
      Fail(&error);
    }
  }
  if (zip_close(archive) < 0) {
    zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)), 0);
    zip_discard(archive);
    zip_source_free(buffer);
    Fail(&error);
  }
  zip_error_fini(&error);
  QByteArray out;
  zip_stat_t st;
  if (zip_source_stat(buffer, &st) < 0 || zip_source_open(buffer) < 0) {
    zip_source_free(buffer);
    throw std::runtime_error("Cannot read the archive back");
  }
  out.resize(qsizetype(st.size));
  const zip_int64_t got = zip_source_read(buffer, out.data(), st.size);
  zip_source_close(buffer);
  zip_source_free(buffer);
  if (got != zip_int64_t(st.size))
    throw std::runtime_error("Cannot read the archive back");
  return out;
}
