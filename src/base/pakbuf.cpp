// The shared transfer buffer's pointer.
#include "base/pakbuf.h"

namespace tarlo {

onebyt* pakbuf = nullptr;

}  // namespace tarlo
