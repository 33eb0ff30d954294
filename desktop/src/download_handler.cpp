#include "download_handler.hpp"
