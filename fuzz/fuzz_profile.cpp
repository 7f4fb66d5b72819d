// Fuzz target: the profile-file engine (ProfileDocument).
//
// Flag byte even: the rest is a file's bytes. Every read runs on them, the text comes back
// byte for byte, and a key written into a new section reads back from the text written.
// Flag byte odd: the rest is a sequence of writes, deletions and reads on a document that
// starts empty, checked against a simple model of the documented rules (names without
// case, the first spelling kept, a write replacing a key's value in place or appending
// it, a missing section created at the end). The model never makes two sections of one
// name, so it holds whichever of a name's sections a read looks at.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "platform/AsciiText.h"
#include "platform/ProfileDocument.h"

namespace quovara::fuzz {
namespace {

constexpr size_t kBig = 1 << 20;
constexpr const char* kNone = "\x01none";

bool Same(std::string_view a, std::string_view b) {
  return quovara_ascii_equal_nocase(a.data(), a.size(), b.data(), b.size()) != 0;
}

// Only letters and digits: such a name or value reads back exactly as written.
std::string Plain(std::string_view text, size_t most) {
  std::string out;
  for (char c : text)
    if (out.size() < most &&
        ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      out += c;
  return out;
}

void CheckBytes(ByteReader& in) {
  const std::string_view head = in.Until('\0');
  const std::string_view text = in.Rest();
  ProfileDocument document(text);
  if (document.Text() != text) Fail("the text did not come back byte for byte");
  for (const std::string& name : document.GetSectionNames(kBig)) {
    if (!document.HasSection(name)) Fail("a listed section is not there");
    for (const std::string& line : document.GetSection(name, kBig)) {
      const std::string key = line.substr(0, line.find('='));
      (void)document.GetString(name, key, kNone, 260);
    }
  }
  // A key written into a section the text does not have reads back.
  ByteReader names(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const std::string section = Plain(names.Until('/'), 8);
  const std::string key = Plain(names.Until('/'), 8);
  const std::string value = Plain(names.Rest(), 200);
  if (section.empty() || key.empty() || document.HasSection(section)) return;
  if (document.WriteString(section, key, value) != 0) Fail("a plain write was refused");
  ProfileDocument reread(document.Text());
  if (reread.GetString(section, key, kNone, 260) != value) Fail("a write did not read back");
  if (ProfileDocument(document.Text()).Text() != document.Text()) Fail("a written text changed");
}

struct ModelSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> keys;
};

// Names of one or two characters from a small alphabet, so that they meet often.
std::string Name(ByteReader& in) {
  static const char kLetters[] = "abAB";
  std::string name(1, kLetters[in.Byte() % 4]);
  if (in.Byte() % 2) name += kLetters[in.Byte() % 4];
  return name;
}

std::string Value(ByteReader& in) {
  static const char kLetters[] = "xy0Z";
  std::string value;
  for (int n = in.Byte() % 4; n > 0; --n) value += kLetters[in.Byte() % 4];
  return value;
}

ModelSection* Find(std::vector<ModelSection>& model, std::string_view name) {
  for (ModelSection& s : model)
    if (Same(s.name, name)) return &s;
  return nullptr;
}

void CheckModel(const ProfileDocument& document, const std::vector<ModelSection>& model) {
  std::vector<std::string> names;
  for (const ModelSection& s : model) names.push_back(s.name);
  if (document.GetSectionNames(kBig) != names) Fail("section names differ from the model");
  for (const ModelSection& s : model) {
    for (const auto& [key, value] : s.keys) {
      if (!document.HasKey(s.name, key)) Fail("a key of the model is missing");
      if (document.GetString(s.name, key, kNone, 260) != value) Fail("a value differs");
    }
  }
}

void CheckSequence(ByteReader& in) {
  ProfileDocument document;
  std::vector<ModelSection> model;
  while (!in.AtEnd()) {
    const uint8_t op = in.Byte() % 6;
    const std::string section = Name(in);
    if (op == 0 || op == 1) {  // write
      const std::string key = Name(in), value = Value(in);
      if (document.WriteString(section, key, value) != 0) Fail("a plain write was refused");
      ModelSection* s = Find(model, section);
      if (s == nullptr) {
        model.push_back({section, {}});
        s = &model.back();
      }
      auto k = std::find_if(s->keys.begin(), s->keys.end(),
                            [&](const auto& entry) { return Same(entry.first, key); });
      if (k != s->keys.end())
        k->second = value;
      else
        s->keys.emplace_back(key, value);
    } else if (op == 2) {  // delete a key
      const std::string key = Name(in);
      if (document.DeleteKey(section, key) != 0) Fail("a plain delete was refused");
      if (ModelSection* s = Find(model, section))
        std::erase_if(s->keys, [&](const auto& entry) { return Same(entry.first, key); });
      if (document.HasKey(section, key)) Fail("a deleted key is still there");
    } else if (op == 3) {  // delete a section
      document.DeleteSection(section);
      std::erase_if(model, [&](const ModelSection& s) { return Same(s.name, section); });
      if (document.HasSection(section)) Fail("a deleted section is still there");
    } else if (op == 4) {  // a missing key reads as the default
      const std::string key = Name(in);
      ModelSection* s = Find(model, section);
      const bool present =
          s != nullptr && std::any_of(s->keys.begin(), s->keys.end(),
                                      [&](const auto& entry) { return Same(entry.first, key); });
      if (!present && document.GetString(section, key, "dflt", 260) != "dflt")
        Fail("a missing key did not read as the default");
    } else {  // the text read again holds the same
      document = ProfileDocument(document.Text());
    }
    CheckModel(document, model);
  }
}

}  // namespace
}  // namespace quovara::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quovara::fuzz::ByteReader in(data, size);
  if (in.Byte() % 2 == 0)
    quovara::fuzz::CheckBytes(in);
  else
    quovara::fuzz::CheckSequence(in);
  return 0;
}
