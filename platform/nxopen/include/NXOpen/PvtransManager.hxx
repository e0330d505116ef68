#pragma once

#include <NXOpen/JtCreator.hxx>
