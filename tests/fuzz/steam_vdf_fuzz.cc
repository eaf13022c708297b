// Fuzzes the reader of Steam's text KeyValues (any bytes), against
// statements of its own: a text it reads, written back in the plain form
// (every string quoted, '\', '"', newline and tab escaped), reads as the
// same keys; the libraries it lists are exactly the non-empty "path"
// values of the blocks under a top-level "libraryfolders" block and the
// non-empty values of its numbered keys, found here by walking the keys;
// and a text it refuses gives no libraries and a reason.
#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "linux_program/search/steam_vdf.h"

namespace {

using linux_program::VdfNode;

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

void Write(const std::vector<VdfNode>& nodes, std::string* out) {
  for (const VdfNode& node : nodes) {
    *out += Quoted(node.key);
    if (node.block) {
      *out += "\n{\n";
      Write(node.children, out);
      *out += "}\n";
    } else {
      *out += "\t" + Quoted(node.value) + "\n";
    }
  }
}

bool Same(const std::vector<VdfNode>& a, const std::vector<VdfNode>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].key != b[i].key || a[i].block != b[i].block || a[i].value != b[i].value ||
        !Same(a[i].children, b[i].children)) {
      return false;
    }
  }
  return true;
}

bool Numbered(const std::string& key) {
  if (key.empty()) return false;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The libraries, by walking the keys; false when there is no block to
// walk. The last "libraryfolders" block counts, as a later key of a name
// replaces an earlier one when Steam reads the file.
bool Libraries(const std::vector<VdfNode>& top, std::vector<std::string>* paths) {
  const VdfNode* folders = nullptr;
  for (const VdfNode& node : top) {
    if (node.block && strcasecmp(node.key.c_str(), "libraryfolders") == 0) folders = &node;
  }
  if (!folders) return false;
  for (const VdfNode& entry : folders->children) {
    if (!entry.block && Numbered(entry.key) && !entry.value.empty()) paths->push_back(entry.value);
    if (!entry.block) continue;
    for (const VdfNode& field : entry.children) {
      if (!field.block && strcasecmp(field.key.c_str(), "path") == 0 && !field.value.empty()) {
        paths->push_back(field.value);
      }
    }
  }
  return true;
}

void Fail(const char* what) {
  __builtin_printf("steam_vdf_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<VdfNode> top;
  std::string problem;
  const bool read = linux_program::ParseVdf(text, &top, &problem);
  if (!read && problem.empty()) Fail("a refusal without a reason");
  std::vector<std::string> paths, expected;
  problem.clear();
  const bool listed = linux_program::SteamLibraryPaths(text, &paths, &problem);
  if (!read) {
    if (listed || !paths.empty() || problem.empty()) Fail("libraries from a refused text");
    return 0;
  }
  std::string written;
  Write(top, &written);
  std::vector<VdfNode> again;
  if (!linux_program::ParseVdf(written, &again, &problem) || !Same(top, again)) {
    Fail("the text written back reads otherwise");
  }
  if (listed != Libraries(top, &expected) || paths != expected) Fail("other libraries listed");
  return 0;
}
