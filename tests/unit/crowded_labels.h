// Labels that crowd a label map's hash table, for the tests of its
// fallback to a sorted index.
#ifndef LEDRA_CROWDED_LABELS_H
#define LEDRA_CROWDED_LABELS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "map.h"

namespace test_support {

// count labels ("k0", "k17", ...) whose hashes share their low ten bits,
// so that they pile up in one run of a label map's slots.
inline std::vector<std::string> crowded_labels(size_t count) {
  std::vector<std::string> labels;
  uint32_t home = 0;
  for (int i = 0; labels.size() < count; ++i) {
    std::string label = "k";
    label += std::to_string(i);
    uint32_t h = ledra_map_label_hash(
        reinterpret_cast<const unsigned char *>(label.data()),
        static_cast<int32_t>(label.size()));
    if (labels.empty())
      home = h & 1023;
    if ((h & 1023) == home)
      labels.push_back(label);
  }
  return labels;
}

} // namespace test_support

#endif
