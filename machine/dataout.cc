#include "dataout.h"

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include "hardware.h"
#include "ports.h"

static uint16_t rawaddr = dataport;
static int ppdevfd = -1;      // >= 0: the data register through this ppdev file
static bool nowhere = false;  // no data register

void dataoutraw(uint16_t addr) {
  rawaddr = addr;
  ppdevfd = -1;
  nowhere = false;
}

void dataoutppdev(int fd) {
  ppdevfd = fd;
  nowhere = false;
}

void dataoutnone() {
  ppdevfd = -1;
  nowhere = true;
}

void dataout(unsigned char value) {
  if (nowhere) {
    return;
  }
  if (ppdevfd >= 0) {
    ioctl(ppdevfd, PPWDATA, &value);
  } else {
    portout(rawaddr, value);
  }
}
