// The launchers' YAML through libyaml, their JSON through nlohmann-json
// without exceptions: a malformed record is a value, not a throw.
#include "linux_program/search/launcher_records.h"

#include <yaml.h>

#include <cstring>
#include <nlohmann/json.hpp>

namespace linux_program {
namespace {

// The launchers' records nest a few levels. libyaml's scanner takes time in
// the square of the nesting, and a JSON value takes memory many times its
// text's, so deeper text is refused before it is loaded.
constexpr int kMaxDepth = 64;

// False, with `problem` naming the line, when the first document nests
// deeper than kMaxDepth. Its events are read only that far: the cost
// stays bounded whatever follows. Malformed text passes, for the loader
// to name.
bool ShallowEnough(const std::string& text, std::string* problem) {
  yaml_parser_t parser;
  if (!yaml_parser_initialize(&parser)) {
    *problem = "cannot be read: out of memory";
    return false;
  }
  yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  bool shallow = true;
  int depth = 0;
  for (bool more = true; more;) {
    yaml_event_t event;
    if (!yaml_parser_parse(&parser, &event)) break;
    const yaml_event_type_t type = event.type;
    if (type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) {
      if (++depth > kMaxDepth) {
        *problem = "line " + std::to_string(event.start_mark.line + 1) + ": nested deeper than " +
                   std::to_string(kMaxDepth) + " levels";
        shallow = false;
      }
    } else if (type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT) {
      --depth;
    }
    more = shallow && type != YAML_DOCUMENT_END_EVENT && type != YAML_STREAM_END_EVENT;
    yaml_event_delete(&event);
  }
  yaml_parser_delete(&parser);
  return shallow;
}

// JSON's events, read only as far as the nesting stays within kMaxDepth.
class JsonDepth : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool TooDeep() const { return depth_ > kMaxDepth; }

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return ++depth_ <= kMaxDepth; }
  bool key(string_t&) override { return true; }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override { return ++depth_ <= kMaxDepth; }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  int depth_ = 0;
};

// The first YAML document of a text, held for as long as it lives.
class YamlDocument {
 public:
  explicit YamlDocument(const std::string& text) {
    if (!ShallowEnough(text, &problem_)) return;
    yaml_parser_t parser;
    if (!yaml_parser_initialize(&parser)) {
      problem_ = "cannot be read: out of memory";
      return;
    }
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()),
                                 text.size());
    loaded_ = yaml_parser_load(&parser, &document_) != 0;
    if (!loaded_) {
      problem_ = "line " + std::to_string(parser.problem_mark.line + 1) + ": " +
                 (parser.problem ? parser.problem : "malformed YAML");
    }
    yaml_parser_delete(&parser);
  }
  ~YamlDocument() {
    if (loaded_) yaml_document_delete(&document_);
  }
  YamlDocument(const YamlDocument&) = delete;
  YamlDocument& operator=(const YamlDocument&) = delete;

  // The root mapping; null, with `problem` set, when there is none.
  yaml_node_t* Root(std::string* problem) {
    yaml_node_t* root = loaded_ ? yaml_document_get_root_node(&document_) : nullptr;
    if (root && root->type == YAML_MAPPING_NODE) return root;
    *problem = !loaded_ ? problem_ : root ? "holds no mapping" : "is empty";
    return nullptr;
  }

  // The node under `key` in `mapping`; null when there is none.
  yaml_node_t* Get(yaml_node_t* mapping, const char* key) {
    if (!mapping || mapping->type != YAML_MAPPING_NODE) return nullptr;
    for (yaml_node_pair_t* pair = mapping->data.mapping.pairs.start;
         pair < mapping->data.mapping.pairs.top; ++pair) {
      yaml_node_t* name = yaml_document_get_node(&document_, pair->key);
      if (name && name->type == YAML_SCALAR_NODE && name->data.scalar.length == std::strlen(key) &&
          std::memcmp(name->data.scalar.value, key, name->data.scalar.length) == 0) {
        return yaml_document_get_node(&document_, pair->value);
      }
    }
    return nullptr;
  }

 private:
  yaml_document_t document_;
  bool loaded_ = false;
  std::string problem_;
};

// A path-valued setting: a scalar (an empty one or null is none), or
// false with `problem` naming it when it is anything else.
bool PathSetting(yaml_node_t* node, const char* name, std::string* path, std::string* problem) {
  path->clear();
  if (!node) return true;
  if (node->type != YAML_SCALAR_NODE) {
    *problem = std::string("\"") + name + "\" is no text";
    return false;
  }
  path->assign(reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length);
  // YAML's null, unquoted.
  if (node->data.scalar.style == YAML_PLAIN_SCALAR_STYLE && (*path == "~" || *path == "null")) {
    path->clear();
  }
  return true;
}

}  // namespace

bool LutrisGamePrefix(const std::string& text, std::string* prefix, std::string* problem) {
  YamlDocument document(text);
  yaml_node_t* root = document.Root(problem);
  return root &&
         PathSetting(document.Get(document.Get(root, "game"), "prefix"), "prefix", prefix, problem);
}

bool BottlesCustomPath(const std::string& text, std::string* path, std::string* problem) {
  YamlDocument document(text);
  yaml_node_t* root = document.Root(problem);
  return root && PathSetting(document.Get(root, "custom_bottles_path"), "custom_bottles_path", path,
                             problem);
}

bool HeroicWinePrefixes(const std::string& text, std::vector<std::string>* prefixes,
                        std::string* problem) {
  prefixes->clear();
  JsonDepth depth;
  nlohmann::json::sax_parse(text, &depth);
  if (depth.TooDeep()) {
    *problem = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    return false;
  }
  const nlohmann::json games = nlohmann::json::parse(text, nullptr, false);
  if (games.is_discarded()) {
    *problem = "is no JSON";
    return false;
  }
  if (!games.is_object()) {
    *problem = "holds no object";
    return false;
  }
  for (const auto& game : games.items()) {
    if (!game.value().is_object()) continue;
    const auto prefix = game.value().find("winePrefix");
    if (prefix == game.value().end()) continue;
    if (!prefix->is_string()) {
      *problem = "\"winePrefix\" of \"" + game.key() + "\" is no text";
      return false;
    }
    if (!prefix->get_ref<const std::string&>().empty()) {
      prefixes->push_back(prefix->get_ref<const std::string&>());
    }
  }
  return true;
}

}  // namespace linux_program
