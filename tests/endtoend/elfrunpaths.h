// The library search paths an ELF object names (DT_RUNPATH and DT_RPATH),
// read from its dynamic section as the dynamic loader will see them.
#pragma once

#include <elf.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace EndToEnd {

// Each entry of every run path of the file, in order; nullopt when the file is
// not a 64-bit ELF object (a text, a theme file) or its tables lie outside it.
inline std::optional<std::vector<std::string>> elfRunPaths(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  file.seekg(0, std::ios::end);
  const uint64_t fileSize = file ? static_cast<uint64_t>(file.tellg()) : 0;
  // The bytes at offset, or nullopt when they lie outside the file.
  const auto read = [&file, fileSize](uint64_t offset, uint64_t size) -> std::optional<std::string> {
    if (offset > fileSize || size > fileSize - offset) return std::nullopt;
    std::string bytes(size, '\0');
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
  };

  Elf64_Ehdr header;
  const auto headerBytes = read(0, sizeof header);
  if (!headerBytes || std::memcmp(headerBytes->data(), ELFMAG, SELFMAG) != 0 ||
      (*headerBytes)[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  std::memcpy(&header, headerBytes->data(), sizeof header);
  if (header.e_shentsize != sizeof(Elf64_Shdr)) return std::nullopt;
  const auto table = read(header.e_shoff, uint64_t{header.e_shnum} * sizeof(Elf64_Shdr));
  if (!table) return std::nullopt;
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  std::memcpy(sections.data(), table->data(), table->size());

  std::vector<std::string> entries;
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_type != SHT_DYNAMIC) continue;
    if (section.sh_link >= sections.size()) return std::nullopt;
    const auto dynamic = read(section.sh_offset, section.sh_size);
    const auto strings = read(sections[section.sh_link].sh_offset, sections[section.sh_link].sh_size);
    if (!dynamic || !strings) return std::nullopt;
    for (size_t at = 0; at + sizeof(Elf64_Dyn) <= dynamic->size(); at += sizeof(Elf64_Dyn)) {
      Elf64_Dyn entry;
      std::memcpy(&entry, dynamic->data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag != DT_RUNPATH && entry.d_tag != DT_RPATH) continue;
      if (entry.d_un.d_val >= strings->size()) return std::nullopt;
      std::istringstream list(strings->c_str() + entry.d_un.d_val);
      for (std::string item; std::getline(list, item, ':');) entries.push_back(item);
    }
  }
  return entries;
}

}  // namespace EndToEnd
