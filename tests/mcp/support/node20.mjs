// The conformance suite's build imports fs.globSync, which Node 22 brought; only its tier check calls it. Loaded
// with --import, this gives the suite an fs module that has the name, so its server scenarios run on Node 20.
import { register } from 'node:module';

register('./node20-hooks.mjs', import.meta.url);
