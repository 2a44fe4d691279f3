#pragma once

// Stands behind the script class Resource; it holds no state.
class ZVResource {};
