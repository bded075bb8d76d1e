// The one instance of the settings.
#include "base/settings.h"

namespace tarlo {

Settings settings;

}  // namespace tarlo
