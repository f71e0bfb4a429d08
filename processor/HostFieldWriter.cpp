/*
 * Builds the field section of a host request by appending the processing code, and then each
 * element with its FS separator, into a text that the caller owns.
 */
#include "processor/HostFieldWriter.h"

#include "foundation/ControlChars.h"

namespace qel {

CHostFieldWriter::CHostFieldWriter(std::string& text, const std::string& processing_code) : text_(text) {
  text_ += processing_code;
  text_ += ControlChars::kFS;
}

CHostFieldWriter& CHostFieldWriter::Add(const std::string& element) {
  text_ += element;
  text_ += ControlChars::kFS;
  return *this;
}

CHostFieldWriter& CHostFieldWriter::AddEmpty(int count) {
  for (int i = 0; i < count; ++i) text_ += ControlChars::kFS;
  return *this;
}

void CHostFieldWriter::End(const std::string& element) { text_ += element; }

// When no non-empty element followed, this also strips the FS written by the constructor.
void CHostFieldWriter::TrimTrailingSeparators() {
  while (!text_.empty() && text_.back() == ControlChars::kFS) text_.pop_back();
}

}  // namespace qel
