// The one instance of the settings.
#include "ops/settings.h"

namespace tarlo {

Settings settings;

}  // namespace tarlo
