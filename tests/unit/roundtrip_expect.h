// The round-trip expectation the writer's tests share: a text must read
// back to the same HTML and write the same text again, at each width and
// under each option set, with the given extensions attached.
#ifndef LEDRA_ROUNDTRIP_EXPECT_H
#define LEDRA_ROUNDTRIP_EXPECT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "roundtrip.h"

namespace roundtrip {

inline void expect(const std::string &md, const std::string &name,
                   std::initializer_list<int> widths,
                   std::initializer_list<int> option_sets,
                   attach_func attach = nullptr) {
  for (int width : widths)
    for (int options : option_sets) {
      auto r = check(md, options, width, attach);
      EXPECT_TRUE(r.same_html) << name << ", width " << width << ", options "
                               << options << "\n--- written:\n"
                               << r.first << "--- HTML before:\n"
                               << r.html1 << "--- HTML after:\n"
                               << r.html2;
      EXPECT_TRUE(r.stable) << name << ", width " << width << ", options "
                            << options << "\n--- first:\n"
                            << r.first << "--- second:\n"
                            << r.second;
    }
}

} // namespace roundtrip

#endif
