# The actions of the HID stack test, in order. Sourced by run_vm_test.sh on the host, where
# each action runs against a fresh in-process simulated reader, and in the VM once per device
# configuration, where all of them talk to one kernel device that keeps its state. So an action whose answers
# depend on the reader's state (the interval answers read parameters) runs before any other
# action changes that state.
#
#   act NAME "FINAL MESSAGE" PROGRAM SUBCOMMAND ARGS...
#   state "LINE"...    lines the reader's state file must hold after the previous action
#                      (the simulated readers' state format; $image_sha is the SHA-256 of
#                      data/image.cvok)
#
# Besides these, after every action the guest checks that the reader holds exactly the scripts
# that the action's reports loaded, and at the end that no report was refused or left
# unanswered and none reached the keyboard.

act tavrix_list "Find device successful." tavrix-cli list
act tavrix_interval "Set Time Success!" tavrix-cli interval 20
state "interval 20" "slot 0"
act tavrix_send "Send Command Success!" tavrix-cli send "E0 03"
act tavrix_set_default "Set Config Success!" tavrix-cli set
state "script 33220000" "started 1"
act tavrix_set_mifare "Set Config Success!" tavrix-cli set --operation iso14443a \
  --card-type mifare --key-num KeyB --key-data A0A1A2A3A4A5 --start-block 4 --block-num 2 \
  --format decimal --key-value Enter
state "started 1"
act tavrix_load "Load Config Success!" tavrix-cli load two_scripts.cfg --slot 2 --interval 32
state "interval 32" "slot 1" "script 0102" "script A0B1C2D3" "started 1"
act brennor_list "Find device successful." brennor-cli list
act brennor_flash "Download successful!" brennor-cli flash image.cvok
state "mode normal" "image 100 $image_sha" "script 0102"
act tavrix_list_after_flash "Find device successful." tavrix-cli list
