// Prints the text of the QR code in a PNG file, as a phone's scanner reads it; exit status 1 when none is found.
//   node read-qr.mjs <file.png>
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const jsQR = require('jsqr');
const { PNG } = require('pngjs');

const image = PNG.sync.read(readFileSync(process.argv[2]));
const code = jsQR(new Uint8ClampedArray(image.data), image.width, image.height);
if (!code) {
  process.stderr.write('no QR code found\n');
  process.exit(1);
}
process.stdout.write(code.data);
