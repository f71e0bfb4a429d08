#pragma once

#include <string>

// Appends the processing code of a host request and the transaction fields after it: the
// code, one FS, then each element followed by one FS, so that an empty element leaves two
// FS in a row.
// Writes into a text it does not own, which must outlive the writer; one thread at a time.
namespace qel {

class CHostFieldWriter {
 public:
  // Appends processing_code (to the header that ends in "D1C") and the FS after it.
  CHostFieldWriter(std::string& text, const std::string& processing_code);

  // Appends element and the FS after it.
  CHostFieldWriter& Add(const std::string& element);
  // Appends count empty elements.
  CHostFieldWriter& AddEmpty(int count = 1);
  // Appends element as the last one of the message, with no FS after it.
  void End(const std::string& element);
  // Removes every FS at the end of the text, so that it ends with its last non-empty element.
  void TrimTrailingSeparators();

 private:
  std::string& text_;
};

}  // namespace qel
