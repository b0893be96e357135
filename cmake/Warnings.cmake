# Our code builds without warnings; third-party headers are included as system headers.
function(velbin_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()
