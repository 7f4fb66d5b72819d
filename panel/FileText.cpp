#include "panel/FileText.h"

#include <QByteArrayView>
#include <QStringDecoder>

namespace quovara {

namespace {

// The bytes decoded by `decoder`; `valid` is false when they are not in its encoding.
QString Decode(QStringDecoder& decoder, const std::string& bytes, bool* valid) {
  QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (valid != nullptr) *valid = !decoder.hasError();
  return text;
}

}  // namespace

QString FileText::Shown(const std::string& bytes) {
  // The whole text at once (a sequence cut off at its end is an error, not left pending),
  // and a byte-order mark is a character of it like any other.
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
  bool valid = false;
  QString text = Decode(utf8, bytes, &valid);
  if (valid) return text;
  // The system code page of Windows (Qt's converter through ICU, which maps the five
  // bytes the code page leaves undefined to the control characters of the same number,
  // as Windows does).
  QStringDecoder windows1252("windows-1252");
  return Decode(windows1252, bytes, nullptr);
}

std::string FileText::Edited(const std::string& original, const QString& text) {
  return text == Shown(original) ? original : text.toStdString();
}

bool FileText::SameIgnoringCase(const std::string& a, const std::string& b) {
  return Shown(a).compare(Shown(b), Qt::CaseInsensitive) == 0;
}

int FileText::FindIgnoringCase(const std::vector<std::string>& texts, const std::string& text) {
  for (size_t i = 0; i < texts.size(); ++i) {
    if (SameIgnoringCase(texts[i], text)) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace quovara
