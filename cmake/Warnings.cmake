# Our own targets compile warning-clean with -Wall -Wextra; third-party headers
# are included as SYSTEM so their warnings stay out of the way.
function(corvex_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()
