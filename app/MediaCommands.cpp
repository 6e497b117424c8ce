// Playback of the voice and video messages.
#include "app/MDIForm1.h"

namespace mb {

void MDIForm1::mnuvidio_Click() {}
void MDIForm1::mnutv_Click() {}
void MDIForm1::closePlayer() {}

} // namespace mb
