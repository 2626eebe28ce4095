const conformance = '/node_modules/@modelcontextprotocol/conformance/';

export async function resolve(specifier, context, next) {
  if ((specifier === 'fs' || specifier === 'node:fs') && context.parentURL?.includes(conformance))
    return { url: new URL('./node20-fs.mjs', import.meta.url).href, shortCircuit: true };
  return next(specifier, context);
}
