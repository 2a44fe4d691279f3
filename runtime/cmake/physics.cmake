# Bullet Physics for the physics world and its constraints.
pkg_check_modules(CORVEX_BULLET REQUIRED IMPORTED_TARGET bullet)
target_link_libraries(corvex_engine PUBLIC PkgConfig::CORVEX_BULLET)
