// The rotating progress mark shown while long copies and codecs run.
#pragma once

namespace tarlo {

// Advances the mark one step and shows it, leaving the cursor on it.
void Spin();

}  // namespace tarlo
