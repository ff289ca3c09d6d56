#include "tools/sample/generator.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/os/file.h"
#include "tools/content/physics_file.h"
#include "tools/sample/sample_checks.h"

namespace {

namespace fs = std::filesystem;

bool exists(const std::string& path) { return hxOsGetFileAttributes(path.c_str()) != hxOsInvalidAttributes; }

bool holdsMarker(const std::string& folder) {
  const uint32_t attributes = hxOsGetFileAttributes((folder + "/" + hxSampleMarkerName).c_str());
  return attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory);
}

// The folder as given, without the slashes that may end it.
std::string folderPath(const char* folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The failed call's line, with the reason in the system's words.
std::string osError(const std::string& what, const std::string& path) {
  return "hxsample: " + what + " " + path + " failed: " + hxOsGetLastErrorText() + "\n";
}

bool emptyFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(path, ec)) && fs::is_empty(path, ec) && !ec;
}

// A folder is the generator's own when it holds the marker, or when it is empty (a run stopped
// before writing its marker or after removing it, or a package's place a user emptied): it holds
// nothing of anyone's to keep.
bool generatorsOwn(const std::string& path) { return holdsMarker(path) || emptyFolder(path); }

// The temporary siblings of the package's folder: where a run writes the new package, and where it
// puts the old one until the new one stands in its place.
std::string temporarySibling(const std::string& target) { return target + ".hxsample-new"; }
std::string oldSibling(const std::string& target) { return target + ".hxsample-old"; }

// A sibling of the generator's own removed, in the words of every line that says so, with what in
// it the generator did not make (addedEntries, found before the removal).
std::string removedLeftover(const std::string& sibling, const std::string& added) {
  return "removed " + sibling + ", left by a run that did not finish" + (added.empty() ? "" : "; " + added);
}

// Content of anyone else's at place, in the words every refusal and note uses.
std::string notTheGenerators(const std::string& place) {
  return place + " holds content not made by hxsample (no " + hxSampleMarkerName + "): left as it is";
}

bool deleteFile(const std::string& path, std::string* message) {
  if (hxOsDeleteFile(path.c_str())) return true;
  *message += osError("deleting", path);
  return false;
}

bool removeEmptyFolder(const std::string& path, std::string* message) {
  std::error_code ec;
  if (fs::remove(path, ec)) return true;
  *message += "hxsample: removing the folder " + path + " failed: " + (ec ? ec.message() : "it is not there") + "\n";
  return false;
}

// Removes the folder at path with everything in it, or the file there. The marker at its root goes
// last, just before the folder: a removal stopped at any point leaves a folder the generator still
// knows as its own (holding the marker, or empty), never a part of a package without the marker,
// which every later run would refuse. False with the reason in *message.
bool removeFolder(const std::string& path, std::string* message) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return deleteFile(path, message);
  const std::string marker = path + "/" + hxSampleMarkerName;
  std::vector<std::string> files, folders;
  for (fs::recursive_directory_iterator i(path, ec), end; !ec && i != end; i.increment(ec)) {
    const std::string entry = i->path().string();
    if (fs::is_directory(i->symlink_status(ec)))
      folders.push_back(entry);
    else if (entry != marker)
      files.push_back(entry);
  }
  if (ec) {
    *message += "hxsample: reading the folder " + path + " failed: " + ec.message() + "\n";
    return false;
  }
  for (const std::string& file : files)
    if (!deleteFile(file, message)) return false;
  // Each folder after the folders in it, which the walk met after it.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
    if (!removeEmptyFolder(*folder, message)) return false;
  if (exists(marker) && !deleteFile(marker, message)) return false;
  return removeEmptyFolder(path, message);
}

// Makes every folder of path below root that does not exist yet.
bool makeFolders(const std::string& root, const std::string& relative, std::string* message) {
  for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
    const std::string folder = root + "/" + relative.substr(0, slash);
    if (exists(folder)) continue;
    if (!hxOsCreateDirectory(folder.c_str())) {
      *message += osError("creating the folder", folder);
      return false;
    }
  }
  return true;
}

// Writes bytes into a new file at path; flushFile takes it to the disk afterwards.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsCreateAlways);
  if (file == hxOsInvalidFile) {
    *message += osError("creating", path);
    return false;
  }
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const uint32_t chunk = uint32_t(std::min<size_t>(bytes.size() - done, 1u << 30));
    uint32_t written = 0;
    ok = hxOsWriteFile(file, bytes.data() + done, chunk, &written) && written == chunk;
    if (!ok) *message += osError("writing", path);
    done += chunk;
  }
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

// Takes a written file to the disk. The generator flushes its files after writing them all: a
// flush right after each write made the file system commit its journal once per file, hundreds of
// times a package (seconds of waiting per generation); after the writes the first flush takes
// nearly everything out at once and the others find little left to do.
bool flushFile(const std::string& path, std::string* message) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessWrite, hxOsOpenExisting);
  if (file == hxOsInvalidFile) {
    *message += osError("opening", path);
    return false;
  }
  bool ok = hxOsFlushFile(file);
  if (!ok) *message += osError("flushing", path);
  if (!hxOsCloseFile(file) && ok) {
    *message += osError("closing", path);
    ok = false;
  }
  return ok;
}

// The whole file at path into the start of *buffer, which only grows (the files of a package read
// one after another fill it anew, not zeroed first each time); its size in *size. False when it
// cannot be read.
bool readInto(const std::string& path, std::vector<uint8_t>* buffer, size_t* size) {
  const hxOsFile file = hxOsOpenFile(path.c_str(), hxOsAccessRead, hxOsOpenExisting);
  if (file == hxOsInvalidFile) return false;
  const int64_t length = hxOsFileSize(file);
  bool ok = length >= 0;
  *size = ok ? size_t(length) : 0;
  if (buffer->size() < *size) buffer->resize(*size);
  size_t done = 0;
  while (ok && done < *size) {
    uint32_t read = 0;
    ok = hxOsReadFile(file, buffer->data() + done, uint32_t(std::min<size_t>(*size - done, 1u << 30)), &read) &&
         read > 0;
    done += read;
  }
  return hxOsCloseFile(file) && ok;
}

// The whole file at path, or false when it cannot be read.
bool readFile(const std::string& path, std::vector<uint8_t>* bytes) {
  size_t size = 0;
  const bool ok = readInto(path, bytes, &size);
  bytes->resize(size);
  return ok;
}

// "01a2b3c4d5e6f708": a digest as the marker writes it.
std::string hex(uint64_t digest) {
  char text[17];
  std::snprintf(text, sizeof(text), "%016" PRIx64, digest);
  return text;
}

std::string digestOf(const std::vector<uint8_t>& bytes) { return hex(hxSampleFileDigest(bytes.data(), bytes.size())); }

// A file of a whole package as its marker lists it.
struct MarkedFile {
  std::string path;
  size_t size;
  std::string digest;
};

// The marker of a whole package: its first line, the generator that made it (when known) and a
// line per file of the package, "file <size> <digest> <path>", in manifest order.
std::vector<uint8_t> markerBytes(const std::string& generator, const std::vector<MarkedFile>& files) {
  std::string text = hxSampleMarkerText;
  if (!generator.empty()) text += "generator " + generator + "\n";
  for (const MarkedFile& file : files)
    text += "file " + std::to_string(file.size) + " " + file.digest + " " + file.path + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A file line of a marker, "file <size> <digest> <path>".
struct ListedFile {
  uint64_t size;
  std::string digest, path;
};

// The files a marker's text lists; false when a file line is damaged.
bool listedFiles(const std::string& text, std::vector<ListedFile>* files) {
  for (size_t at = text.find("\nfile "); at != std::string::npos; at = text.find("\nfile ", at + 1)) {
    const size_t end = text.find('\n', at + 1);
    const std::string line = text.substr(at + 6, end == std::string::npos ? std::string::npos : end - at - 6);
    const size_t space = line.find(' ');
    const size_t digestEnd = space + 17;
    if (space == 0 || space == std::string::npos || line.size() <= digestEnd || line[digestEnd] != ' ' ||
        line.find_first_not_of("0123456789") != space ||
        line.find_first_not_of("0123456789abcdef", space + 1) != digestEnd)
      return false;
    files->push_back({std::strtoull(line.c_str(), nullptr, 10), line.substr(space + 1, 16), line.substr(digestEnd + 1)});
  }
  return true;
}

// Why the generator's own package at target is not the one generator would write, or empty when
// it is: its marker names generator and every file the marker lists is there with its listed size
// and digest (what else is there, addedEntries says). Every file is read: a file damaged at its own
// size must be written again too, and reading the package back costs a small part of writing it.
std::string staleness(const std::string& target, const std::string& generator) {
  if (generator.empty()) return "the running generator cannot tell which it is";
  std::vector<uint8_t> marker;
  if (!readFile(target + "/" + hxSampleMarkerName, &marker)) return "its marker cannot be read";
  const std::string text(marker.begin(), marker.end());
  if (text.rfind(hxSampleMarkerText, 0) != 0) return "its marker is of another format";
  if (text.find("\ngenerator ") == std::string::npos) return "its marker does not say which generator made it";
  if (text.find("\ngenerator " + generator + "\n") == std::string::npos) return "the generator changed";
  std::vector<ListedFile> files;
  if (!listedFiles(text, &files)) return "its marker is damaged";
  std::vector<uint8_t> buffer;  // one for every file
  for (const ListedFile& file : files) {
    hxOsFileInfo info;
    if (!hxOsGetFileAttributesEx((target + "/" + file.path).c_str(), &info) ||
        (info.attributes & hxOsAttributeDirectory))
      return file.path + " is missing";
    if (info.size != file.size)
      return file.path + " is " + std::to_string(info.size) + " bytes, not " + std::to_string(file.size);
    size_t read = 0;
    if (!readInto(target + "/" + file.path, &buffer, &read)) return file.path + " cannot be read";
    if (read != file.size || hex(hxSampleFileDigest(buffer.data(), read)) != file.digest)
      return file.path + " is not what was written there";
  }
  return "";
}

// What stands in the generator's own folder that the generator did not make, in byte order: each
// entry that is neither a file its marker lists, nor a file of rows (what a package written with a
// damaged marker holds), nor a folder on the way to one of those, nor the marker; a folder so found
// is named alone, without what it holds. Said as "a and b are not the generator's: <how> them"
// when any, the first few by name and the rest by their number; empty otherwise (and when the
// folder cannot be read: its removal says why). With no rows, a marker listing no file (one a
// stopped run wrote first, in a folder it was filling) names nothing.
std::string addedEntries(const std::string& folder, const std::vector<hxSampleRow>& rows, const std::string& how) {
  std::vector<uint8_t> marker;
  std::vector<ListedFile> files;
  if (readFile(folder + "/" + hxSampleMarkerName, &marker))
    if (!listedFiles(std::string(marker.begin(), marker.end()), &files)) files.clear();
  if (files.empty() && rows.empty()) return "";
  std::set<std::string> ours = {hxSampleMarkerName};
  const auto own = [&ours](const std::string& path) {
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      ours.insert(path.substr(0, slash));
    ours.insert(path);
  };
  for (const ListedFile& file : files) own(file.path);
  for (const hxSampleRow& row : rows) own(row.path);
  std::set<std::string> others;
  std::error_code ec;
  for (fs::recursive_directory_iterator i(folder, ec), end; !ec && i != end; i.increment(ec)) {
    const std::string path = i->path().lexically_relative(folder).generic_string();
    if (ours.count(path)) continue;
    others.insert(path);
    i.disable_recursion_pending();
  }
  if (ec || others.empty()) return "";
  const size_t kNamed = 5;  // a line stays readable when a whole tree was added
  std::string names;
  size_t named = 0;
  for (const std::string& path : others) {
    if (named == kNamed) break;
    const bool last = named + 1 == others.size();
    names += (named == 0 ? "" : last ? " and " : ", ") + path;
    ++named;
  }
  const size_t rest = others.size() - named;
  if (rest) names += " and " + std::to_string(rest) + (rest == 1 ? " other" : " others");
  return names + (others.size() == 1 ? " is" : " are") + " not the generator's: " + how +
         (others.size() == 1 ? " it" : " them");
}

// Writes the package of rows into folder through hxSamplePlace, with a marker naming generator
// and the files; the caller says what was done.
int writePackage(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message,
                 hxSampleUnmarked unmarked, const std::string& generator) {
  std::string error;
  if (!hxSampleCheckRows(rows, &error)) {
    *message += error;
    return hxSampleExitFailed;
  }
  const auto writeRows = [&](const std::string& temporary, std::string* out) {
    std::vector<MarkedFile> files;
    for (const hxSampleRow& row : rows) {
      const std::vector<uint8_t> bytes = row.make();
      if (bytes.empty() && row.content == hxSampleContentCompiledProgram) {
        *out += "hxsample: the compiled program for " + row.path + " is missing from the build (" + HX_SHADER_DIR +
                "); build the target hx_shaders\n";
        return false;
      }
      if (!makeFolders(temporary, row.path, out) || !writeFile(temporary + "/" + row.path, bytes, out)) return false;
      files.push_back({row.path, bytes.size(), digestOf(bytes)});
    }
    // The marker written first only marks the folder; once every file is there it says what the
    // package holds.
    if (!writeFile(temporary + "/" + hxSampleMarkerName, markerBytes(generator, files), out)) return false;
    if (!flushFile(temporary + "/" + hxSampleMarkerName, out)) return false;
    for (const hxSampleRow& row : rows)
      if (!flushFile(temporary + "/" + row.path, out)) return false;
    return true;
  };
  return hxSamplePlace(folder, writeRows, unmarked, message);
}
}  // namespace

uint64_t hxSampleFileDigest(const uint8_t* bytes, size_t size) {
  // Each little-endian 8-byte word is mixed into one of four lanes by an odd multiply and a fold of
  // the high half into the low, both invertible, so a change to any one word always reaches the
  // digest. Four independent lanes, a word at a time, run several times faster than one chain of
  // bytes over the package's megabytes. The lanes fold into one, the size last, telling a short
  // tail from one padded with zeros.
  const auto mix = [](uint64_t digest, uint64_t word) {
    digest = (digest ^ word) * 0x9E3779B97F4A7C15ull;
    return digest ^ digest >> 32;
  };
  const auto word = [bytes](size_t at) {  // written out so that the compiler makes it one load
    const uint8_t* b = bytes + at;
    return uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24 |
           uint64_t(b[4]) << 32 | uint64_t(b[5]) << 40 | uint64_t(b[6]) << 48 | uint64_t(b[7]) << 56;
  };
  uint64_t a = 0x6A09E667F3BCC908ull, b = 0xBB67AE8584CAA73Bull, c = 0x3C6EF372FE94F82Bull, d = 0xA54FF53A5F1D36F1ull;
  size_t at = 0;
  for (; size - at >= 32; at += 32) {
    a = mix(a, word(at));
    b = mix(b, word(at + 8));
    c = mix(c, word(at + 16));
    d = mix(d, word(at + 24));
  }
  for (; size - at >= 8; at += 8) a = mix(a, word(at));
  if (at < size) {
    uint64_t tail = 0;
    for (size_t i = 0; at + i < size; ++i) tail |= uint64_t(bytes[at + i]) << (8 * i);
    a = mix(a, tail);
  }
  return mix(mix(mix(mix(a, b), c), d), size);
}

int hxSamplePlace(const char* folder, const hxSampleFill& fill, hxSampleUnmarked unmarked, std::string* message) {
  const std::string target = folderPath(folder);
  if (target.empty()) {
    *message += "hxsample: no package folder given\n";
    return hxSampleExitFailed;
  }
  // A folder at the package's place or at either sibling is the generator's own when it holds the
  // marker or is empty; content of anyone else's is refused before anything is touched. A folder
  // holding anything but the marker at the package's place is a user's package (the set-up scripts
  // start the game on it); a file there, or anything not the generator's at a sibling, leaves no
  // package to start on: a failure.
  const std::string temporary = temporarySibling(target);
  const std::string old = oldSibling(target);
  if (unmarked == hxSampleUnmarkedRefused) {
    const uint32_t attributes = hxOsGetFileAttributes(target.c_str());
    if (attributes != hxOsInvalidAttributes && !(attributes & hxOsAttributeDirectory)) {
      *message += "hxsample: " + target + " is a file, not a folder: left as it is\n";
      return hxSampleExitFailed;
    }
    for (const std::string& place : {target, temporary, old}) {
      if (!exists(place) || generatorsOwn(place)) continue;
      *message += "hxsample: " + notTheGenerators(place) + "\n";
      return place == target ? hxSampleExitRefused : hxSampleExitFailed;
    }
  }
  for (const std::string& sibling : {temporary, old}) {
    if (!exists(sibling)) continue;
    const std::string added = addedEntries(sibling, {}, "its removal took");
    if (!removeFolder(sibling, message)) return hxSampleExitFailed;
    *message += "hxsample: " + removedLeftover(sibling, added) + "\n";
  }
  const bool foreign = exists(target) && !generatorsOwn(target);

  std::error_code ec;
  const fs::path parent = fs::path(target).parent_path();
  if (!parent.empty()) fs::create_directories(parent, ec);
  if (!hxOsCreateDirectory(temporary.c_str())) {
    *message += osError("creating the folder", temporary);
    return hxSampleExitFailed;
  }
  // The marker first, so an abandoned temporary folder is known as the generator's own.
  const std::vector<uint8_t> marker(hxSampleMarkerText, hxSampleMarkerText + std::strlen(hxSampleMarkerText));
  if (!writeFile(temporary + "/" + hxSampleMarkerName, marker, message) || !fill(temporary, message)) {
    removeFolder(temporary, message);
    return hxSampleExitFailed;
  }

  const bool replacing = exists(target);
  if (replacing && !hxOsMoveFile(target.c_str(), old.c_str())) {
    *message += osError("renaming " + target + " to", old);
    removeFolder(temporary, message);
    return hxSampleExitFailed;
  }
  if (!hxOsMoveFile(temporary.c_str(), target.c_str())) {
    *message += osError("renaming " + temporary + " to", target);
    if (replacing && !hxOsMoveFile(old.c_str(), target.c_str())) *message += osError("renaming " + old + " back to", target);
    removeFolder(temporary, message);
    return hxSampleExitFailed;
  }
  // The new package is in place whatever becomes of the old one: a removal that fails leaves a
  // sibling the next run removes.
  if (replacing && !removeFolder(old, message))
    *message += "hxsample: " + old + " is left for the next run to remove\n";
  if (foreign)
    *message += "hxsample: " + target + " held content not made by hxsample (no " + hxSampleMarkerName +
                "): replaced\n";
  return hxSampleExitOk;
}

int hxSampleGenerate(const char* folder, const std::vector<hxSampleRow>& rows, std::string* message,
                     hxSampleUnmarked unmarked, const std::string& generator) {
  const int code = writePackage(folder, rows, message, unmarked, generator);
  if (code == hxSampleExitOk)
    *message += "hxsample: wrote " + std::to_string(rows.size()) + " files into " + folderPath(folder) + "\n";
  return code;
}

std::string hxSampleGeneratorIdentity(const std::string& program, const std::vector<hxSampleRow>& rows) {
  std::vector<uint8_t> bytes;
  if (program.empty() || !readFile(program, &bytes)) return "";
  const std::string identity = "program " + std::to_string(bytes.size()) + " bytes " + digestOf(bytes);
  // The compiled programs come from the build's folder, which changes without the program.
  std::vector<uint8_t> compiled;
  size_t count = 0;
  for (const hxSampleRow& row : rows) {
    if (row.content != hxSampleContentCompiledProgram) continue;
    const std::vector<uint8_t> made = row.make();
    compiled.insert(compiled.end(), row.path.begin(), row.path.end());
    compiled.push_back(0);
    const std::string size = std::to_string(made.size());
    compiled.insert(compiled.end(), size.begin(), size.end());
    compiled.push_back(0);
    compiled.insert(compiled.end(), made.begin(), made.end());
    ++count;
  }
  // The package holds the physics library's own image of its trees, which another version may
  // write otherwise.
  return identity + ", compiled programs " + std::to_string(count) + " " + digestOf(compiled) + ", Bullet " +
         physicsLibraryVersion();
}

int hxSampleRefresh(const char* folder, const std::vector<hxSampleRow>& rows, const std::string& generator,
                    std::string* message) {
  const std::string target = folderPath(folder);
  const uint32_t attributes = hxOsGetFileAttributes(target.c_str());
  std::string why;
  if (attributes == hxOsInvalidAttributes) {
    why = "no package was there";
  } else if ((attributes & hxOsAttributeDirectory) && emptyFolder(target)) {
    why = "its folder was empty";
  } else if (!(attributes & hxOsAttributeDirectory) || !holdsMarker(target)) {
    return hxSampleGenerate(folder, rows, message, hxSampleUnmarkedRefused, generator);  // refused there
  } else {
    // The rewrite puts a new package in the folder's place: whatever was added there goes with the
    // old one, which the line must say, whatever else made the rewrite due.
    why = staleness(target, generator);
    const std::string added = addedEntries(target, rows, "the rewrite removed");
    why += (why.empty() || added.empty() ? "" : "; ") + added;
    if (why.empty()) {
      // A run stopped after renaming its new package into place leaves the old one beside it, or an
      // emptied sibling: the generator's own, removed here. Anyone else's is named and left; the
      // package is whole either way.
      std::string line = "hxsample: " + target + " kept: the same generator made it and it is whole (" +
                         std::to_string(rows.size()) + " files)";
      for (const std::string& sibling : {temporarySibling(target), oldSibling(target)}) {
        if (!exists(sibling)) continue;
        const std::string addedThere = generatorsOwn(sibling) ? addedEntries(sibling, {}, "its removal took") : "";
        if (!generatorsOwn(sibling))
          line += "; " + notTheGenerators(sibling);
        else if (removeFolder(sibling, message))
          line += "; " + removedLeftover(sibling, addedThere);
        else
          line += "; " + sibling + " is left for the next run to remove";
      }
      *message += line + "\n";
      return hxSampleExitOk;
    }
  }
  const int code = writePackage(folder, rows, message, hxSampleUnmarkedRefused, generator);
  if (code == hxSampleExitOk)
    *message += "hxsample: " + target + " written (" + std::to_string(rows.size()) + " files): " + why + "\n";
  return code;
}
