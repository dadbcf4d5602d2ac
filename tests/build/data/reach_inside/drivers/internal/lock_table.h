#pragma once
// A private header of the drivers folder.
