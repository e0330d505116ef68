// The kit as the plug-in sees it.
#pragma once

#include "datakit/Dtk_API.h"
#include "datakit/Dtk_Base.h"
#include "datakit/Dtk_Document.h"
#include "datakit/Dtk_Geometry.h"
#include "datakit/Dtk_Info.h"
#include "datakit/Dtk_Material.h"
#include "datakit/Dtk_Mesh.h"
#include "datakit/Dtk_Topology.h"
