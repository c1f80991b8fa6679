#include "catalogue.h"

#include <algorithm>

#include "text.h"

namespace skin {

void Append(std::vector<Picture>& to, const std::vector<Picture>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

std::vector<Picture> ControlFiles() {
    std::vector<Picture> all;
    for (auto&& family :
         {WindowButtons(), PopupButtons(), MonitorParts(), DisplayParts(), Previews()}) {
        Append(all, family);
    }
    std::sort(all.begin(), all.end(),
              [](const Picture& a, const Picture& b) { return a.name < b.name; });
    const auto twin =
        std::adjacent_find(all.begin(), all.end(),
                           [](const Picture& a, const Picture& b) { return a.name == b.name; });
    if (twin != all.end()) {
        Fail(QStringLiteral("two pictures are named \"%1\"").arg(twin->name));
    }
    return all;
}

}  // namespace skin
