#include "TestSupport/ZipBuilder.h"

#include <zlib.h>

#include <stdexcept>

namespace ravo::testing {

namespace {

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

std::string deflateRaw(std::string_view data) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
    deflateEnd(&z);
    throw std::runtime_error("deflate");
  }
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint32_t crc32Of(std::string_view data) {
  return static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string buildZip(const ZipSpec& spec) {
  std::string out = spec.prefix;
  std::string directory;
  for (const auto& e : spec.entries) {
    const bool folder = !e.name.empty() && e.name.back() == '/';
    const std::string compressed = e.compressed                 ? *e.compressed
                                   : (folder && e.data.empty()) ? std::string()
                                   : e.method == 8              ? deflateRaw(e.data)
                                                                : e.data;
    const std::uint32_t crc = e.crc.value_or(crc32Of(e.data));
    const std::uint32_t size = e.size.value_or(static_cast<std::uint32_t>(e.data.size()));
    const std::uint32_t csize = e.compressedSize.value_or(static_cast<std::uint32_t>(compressed.size()));
    const std::uint32_t attributes =
        e.externalAttributes.value_or(folder ? ((040755u << 16) | 0x10u) : (0100644u << 16));
    const bool descriptor = (e.flags & 0x0008) != 0;
    const std::string localName = e.localName.value_or(e.name);
    const auto offset = static_cast<std::uint32_t>(out.size());

    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, e.localFlags.value_or(e.flags));
    put16(out, e.localMethod.value_or(e.method));
    put16(out, 0);     // time
    put16(out, 0x21);  // date
    put32(out, descriptor ? 0 : crc);
    put32(out, descriptor ? 0 : csize);
    put32(out, descriptor ? 0 : e.localSize.value_or(size));
    put16(out, static_cast<std::uint32_t>(localName.size()));
    put16(out, static_cast<std::uint32_t>(e.localExtra.size()));
    out += localName;
    out += e.localExtra;
    out += compressed;
    if (descriptor) {
      if (e.descriptor) {
        out += *e.descriptor;
      } else {
        if (e.descriptorSignature) put32(out, 0x08074b50);
        put32(out, crc);
        put32(out, csize);
        put32(out, size);
      }
    }
    out += e.after;

    put32(directory, 0x02014b50);
    put16(directory, (static_cast<std::uint32_t>(e.host) << 8) | 20);
    put16(directory, 20);
    put16(directory, e.flags);
    put16(directory, e.method);
    put16(directory, 0);
    put16(directory, 0x21);
    put32(directory, crc);
    put32(directory, csize);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(e.name.size()));
    put16(directory, static_cast<std::uint32_t>(e.centralExtra.size()));
    put16(directory, 0);  // comment
    put16(directory, e.diskStart);
    put16(directory, 0);  // internal attributes
    put32(directory, attributes);
    put32(directory, e.localOffset.value_or(offset));
    directory += e.name;
    directory += e.centralExtra;
  }
  directory += spec.directoryTail;
  const auto directoryOffset = static_cast<std::uint32_t>(out.size());
  out += directory;
  const auto count = static_cast<std::uint16_t>(spec.entries.size());
  put32(out, 0x06054b50);
  put16(out, spec.disk.value_or(0));
  put16(out, spec.directoryDisk.value_or(0));
  put16(out, spec.recordsOnDisk.value_or(count));
  put16(out, spec.totalRecords.value_or(count));
  put32(out, spec.directorySize.value_or(static_cast<std::uint32_t>(directory.size())));
  put32(out, spec.directoryOffset.value_or(directoryOffset));
  put16(out, static_cast<std::uint32_t>(spec.comment.size()));
  out += spec.comment;
  return out;
}

std::string buildZip(const std::vector<std::pair<std::string, std::string>>& files) {
  ZipSpec spec;
  for (const auto& [name, data] : files) {
    spec.entries.push_back(ZipEntrySpec{.name = name, .data = data});
  }
  return buildZip(spec);
}

}  // namespace ravo::testing
