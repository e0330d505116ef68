#pragma once

#include <NXOpen/ListCreator.hxx>
